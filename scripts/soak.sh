#!/usr/bin/env bash
# The long soak: builds the sanitizer flavour (build-sanitize/) and runs the
# soak suite for the given number of play frames (default 200000) under
# AddressSanitizer and UndefinedBehaviorSanitizer. TALVEN_SOAK_SEED picks
# another sequence of presses.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-200000}
scripts/build.sh sanitize >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export TALVEN_SOAK_FRAMES=$frames
exec build-sanitize/tests/reliability/soak_test
