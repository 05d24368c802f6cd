#!/usr/bin/env bash
# Configures and builds one flavour of the game, warnings as errors:
#   normal    everything (game, tools, tests, benchmarks) into build/
#   sanitize  the same with AddressSanitizer and UBSan into build-sanitize/
#   game      the game and its tools alone into build-game/ (what playing needs)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-normal}
case "$flavour" in
  normal) dir=build; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  sanitize) dir=build-sanitize; extra=(-DCMAKE_BUILD_TYPE=Debug -DTALVEN_SANITIZE=ON) ;;
  game) dir=build-game; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEN_TESTS=OFF -DTALVEN_BENCHMARKS=OFF) ;;
  *) echo "usage: $0 [normal|sanitize|game]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -DTALVEN_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
