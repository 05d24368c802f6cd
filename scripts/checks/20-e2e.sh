#!/usr/bin/env bash
# End to end: plays the real binary in a private X server (Xvfb), pressing keys
# with xdotool and comparing screenshots of its window with the game's own
# pictures and its autosave with what was played. Skips (exit 0, "SKIPPED: ...")
# only where Xvfb cannot start a display.
set -euo pipefail
cd "$(dirname "$0")/../.."

binary=${BUILD_DIR:-build}/talven
if [ ! -x "$binary" ]; then
  echo "FAILED: no game binary at $binary (run scripts/build.sh normal first)" >&2
  exit 1
fi
if ! command -v python3 >/dev/null; then
  echo "FAILED: python3 is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

# The walk-through takes a few seconds; the bound only stops a hang.
exec timeout --kill-after=15 180 python3 -B tests/e2e/play_through.py "$binary" data
