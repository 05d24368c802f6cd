#!/usr/bin/env bash
# labels: slow browser
# timeout: 900
# The browser build: scripts/web.sh builds the static folder with emscripten,
# which must stay under 250 KB gzipped; then tests/web/play_in_browser.py plays
# it in headless Chromium through the DevTools protocol, served on 127.0.0.1
# only: the title canvas against our pictures pixel for pixel, keys and a game
# pad, moves by the rules, saves in IndexedDB that survive leaving the page, a
# reload and a browser restart, the game-over dissolve, quitting, no console
# error. Skips (exit 0, "SKIPPED: ...") only where Chromium cannot start.
set -euo pipefail
cd "$(dirname "$0")/../.."
name=80-web

fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}

command -v chromium >/dev/null || fail "chromium is not installed (scripts/setup.sh installs it)"
command -v python3 >/dev/null || fail "python3 is not installed (scripts/setup.sh installs it)"

start=$SECONDS
scripts/web.sh build
echo "$name: web build took $((SECONDS - start)) s"

site=build-web/site
budget=$((250 * 1024))
total_raw=0
total_gzip=0
for file in "$site"/*; do
  raw=$(stat -c %s "$file")
  packed=$(gzip -9 -c "$file" | wc -c)
  total_raw=$((total_raw + raw))
  total_gzip=$((total_gzip + packed))
  printf '%s: %-12s %7d bytes, %6d gzipped\n' "$name" "$(basename "$file")" "$raw" "$packed"
done
printf '%s: the static folder: %d bytes, %d gzipped\n' "$name" "$total_raw" "$total_gzip"
[ "$total_gzip" -lt "$budget" ] || fail "the static folder is $total_gzip bytes gzipped, over $budget"

# The walk-through takes some seconds; the bound only stops a hang.
exec timeout --kill-after=15 300 python3 -B tests/web/play_in_browser.py "$site" data \
  --screenshot "${TALVEN_WEB_SCREENSHOT:-build-web/page.png}"
