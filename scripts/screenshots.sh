#!/usr/bin/env bash
# Sets everything up, builds the game and takes the README screenshots from its
# real window (in a private X server) into docs/screenshots/. The scale of the
# window (default 2) may be given as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh normal
exec timeout --kill-after=15 300 python3 -B tools/take_screenshots.py build/talven data docs/screenshots "${1:-2}"
