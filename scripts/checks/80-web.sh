#!/usr/bin/env bash
# labels: slow browser
# timeout: 900
# The browser build: scripts/web.sh builds the static folder with emscripten,
# which must stay under 250 KB gzipped; then walks play it in headless
# Chromium through the DevTools protocol, served on 127.0.0.1 only:
# - tests/web/play_in_browser.py, at a desktop: the title canvas against our
#   pictures pixel for pixel, keys by their place, a game pad and its stick,
#   moves by the rules, saves in IndexedDB that survive leaving the page, a
#   reload and a browser restart, the game-over dissolve, quitting and any
#   key after it; two windows' bests; storage cleared, full or holding
#   entries of the wrong kind; axe-core over the page;
# - tests/web/phone_walk.py, on an emulated phone (390x844, ratio 3, touch
#   only): the controls by their names, whole device-pixel steps in portrait
#   and landscape, phones and windows down to 320x200 with every control in
#   view, play by taps alone, a hidden page discarded and resumed,
#   installable and offline, a stepped clock, a missing file's Retry; and,
#   from a host that cuts, swaps and drops files (tests/web/faulty_host.py),
#   a broken file's Retry that heals the offline copy, a first visit that
#   downloads each file once, a deploy seen half-way, two installs on one
#   site;
# - tests/web/lighthouse_check.py: Lighthouse's Accessibility, Best practices
#   and SEO at 100 (its Performance score is printed, not judged).
# Lighthouse and axe-core come from npm, installed from
# tools/web-audit/package-lock.json into the git-ignored
# tools/web-audit/node_modules/ when that does not hold them yet.
# No console error in any walk. Exits 77 ("SKIPPED: ...") where emscripten
# is missing or Chromium cannot start.
set -euo pipefail
cd "$(dirname "$0")/../.."
name=80-web

fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIPPED: $*"
  exit 77
}

command -v python3 >/dev/null || skip "python3 is not installed (scripts/setup.sh installs it)"
command -v chromium >/dev/null || skip "chromium is not installed (scripts/setup.sh installs it)"
command -v npm >/dev/null || skip "npm is not installed (scripts/setup.sh installs it)"
command -v emcmake >/dev/null || [ "$(id -u)" -eq 0 ] ||
  skip "emscripten is not installed, and only root may install it (scripts/setup.sh web)"
status=0
python3 -B tests/web/chromium.py || status=$?
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || fail "the look at whether Chromium starts failed"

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
  printf '%s: %-22s %7d bytes, %6d gzipped\n' "$name" "$(basename "$file")" "$raw" "$packed"
done
printf '%s: the static folder: %d bytes, %d gzipped\n' "$name" "$total_raw" "$total_gzip"
[ "$total_gzip" -lt "$budget" ] || fail "the static folder is $total_gzip bytes gzipped, over $budget"

audit=tools/web-audit
if ! cmp -s "$audit/package-lock.json" "$audit/node_modules/.installed-lock.json" ||
   [ ! -x "$audit/node_modules/.bin/lighthouse" ] || [ ! -f "$audit/node_modules/axe-core/axe.min.js" ]; then
  (cd "$audit" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    fail "npm ci in $audit could not install Lighthouse and axe-core"
  cp "$audit/package-lock.json" "$audit/node_modules/.installed-lock.json"
fi

# Each walk takes some seconds; the bound only stops a hang.
export TALVEN_WEB_SITE=$PWD/$site
export TALVEN_WEB_SCREENSHOT=${TALVEN_WEB_SCREENSHOT:-$PWD/build-web/page.png}
export TALVEN_PHONE_SCREENSHOT=${TALVEN_PHONE_SCREENSHOT:-$PWD/build-web/phone.png}
for walk in play_in_browser phone_walk; do
  start=$SECONDS
  timeout --kill-after=15 300 python3 -B -m unittest "tests.web.$walk" 2>&1 | tee "$PWD/build-web/$walk.log" ||
    fail "the $walk walk failed"
  # Chromium started for the probe above, so a part that skips (a browser
  # that did not answer in time, say) is a failure here, not a pass.
  ! grep -q 'skipped=' "$PWD/build-web/$walk.log" || fail "parts of the $walk walk were skipped"
  echo "$name: the $walk walk took $((SECONDS - start)) s"
done
start=$SECONDS
timeout --kill-after=15 300 python3 -B tests/web/lighthouse_check.py "$PWD/$site" || fail "Lighthouse found the above"
echo "$name: Lighthouse took $((SECONDS - start)) s"
