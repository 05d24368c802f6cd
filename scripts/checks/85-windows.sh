#!/usr/bin/env bash
# labels: slow cross windows
# timeout: 900
# The Windows build, built as a player gets it and played under Wine:
#  - scripts/windows.sh: the zip (at most 1.5 MB) and the installer, from
#    Debian's mingw-w64, NSIS and source packages;
#  - the suites cross-built for Windows (the save files' promises on
#    Windows's calls, the pacing suite) run under Wine;
#  - tests/windows/wine_walk.py: the real talven.exe under Wine (Debian's
#    wine64 8.0, whose own programs stand in for nothing: Wine is the
#    Windows the game meets here) on a private Xvfb, with SDL's software
#    renderer and no sound device: from the zip started in another folder,
#    a new game from the keyboard and the window closed (a 64-byte autosave
#    in %APPDATA%\TALVEN); a game over that writes the best; two copies at
#    once; the installer's silent install, start and uninstall (the saves
#    stay); the CPU of efficient play beside the Linux build's.
# The Wine prefix lives in the check's scratch folder; the build in
# build-windows/ (WINDOWS_BUILD_DIR) is kept between runs, so that the
# libraries are built once.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh

require_tools x86_64-w64-mingw32-g++-posix makensis Xvfb xdotool xwininfo python3 unzip
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] && [ -x "$wineserver" ] || fail "wine64 is missing (scripts/setup.sh installs it)"
require_build talven

out=${WINDOWS_BUILD_DIR:-$repo/build-windows}
scripts/windows.sh || fail "scripts/windows.sh failed"
game=$out/game

scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-windows.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() {
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap stop_wine EXIT
# A prefix of its own, made without a display: nothing asks for one. Wine's
# desktop process keeps the display it started with, so the prefix's server
# ends (with all of Wine's processes) before the walk brings its display.
DISPLAY='' "$wine" wineboot -i >"$scratch/wineboot.log" 2>&1 ||
  fail "wineboot could not make a Wine prefix: $(tail -n 5 "$scratch/wineboot.log")"
"$wineserver" -w
ok "a Wine prefix of its own ($("$wine" --version))"

# run_suite EXE: the suite under Wine, with no display and no sound device.
run_suite() {
  local suite=$1 log=$scratch/$1.log status=0
  (cd "$game" && DISPLAY='' SDL_AUDIODRIVER=dummy "$wine" "$suite.exe") >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \]' "$log" || grep -q '^\[  FAILED  \]' "$log"; then
    grep -v '^ALSA lib' "$log" | tail -n 40 >&2
    fail "$suite under Wine ended with status $status"
  fi
  ok "$suite under Wine: $(sed -n 's/^\[  PASSED  \] //p' "$log")"
}
run_suite save_files_windows_test
run_suite pacing_test
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w

python3 tests/windows/wine_walk.py "$wine" "$out/talven-windows.zip" "$out/talven-setup.exe" \
  "$BUILD_DIR/talven" "$repo/data" "$scratch" || {
  status=$?
  [ "$status" -eq 77 ] && skip "Xvfb cannot start here"
  fail "the walk under Wine failed"
}
ok "the Windows build played under Wine"
