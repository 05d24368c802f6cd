#!/usr/bin/env bash
# End to end: plays the real binary in a private X server (Xvfb), pressing keys
# with xdotool and comparing screenshots of its window with the game's own
# pictures and its autosave with what was played; then switches it to full
# screen and back under a window manager. Each part skips (exit 0,
# "SKIPPED: ...") only where Xvfb cannot start a display.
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

# Each takes a few seconds; the bounds only stop a hang.
status=0
timeout --kill-after=15 180 python3 -B tests/e2e/play_through.py "$binary" data || status=1
timeout --kill-after=15 120 python3 -B tests/e2e/full_screen.py "$binary" data || status=1
exit "$status"
