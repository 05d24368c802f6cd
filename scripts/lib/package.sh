# shellcheck shell=bash
# What the install checks (scripts/checks/50-install.sh, 51-deb.sh,
# 52-apt-install.sh) share: what an installed tree must hold, a scripted
# session of the real game, and the Debian package made with cpack. Sourced
# after scripts/lib/check.sh, from the repository's root. It sets shim (the
# press shim of the normal build) and work, a scratch folder with an empty
# cwd/ for the player, world-readable (apt reads the package as its own
# user), removed when the check ends, after the check's own before_cleanup
# where it defines one; make_deb sets deb.
# shellcheck disable=SC2034

require_build talven harness/libpress_shim.so tools/game_numbers
require_writable_build
shim=$BUILD_DIR/harness/libpress_shim.so
work=$(mktemp -d)
chmod 755 "$work"
package_cleanup() {
  if declare -F before_cleanup >/dev/null; then
    before_cleanup
  fi
  rm -rf "$work"
}
trap package_cleanup EXIT
mkdir "$work/cwd"

# A start with scripted presses: new game, leave it (autosave), menu to quit,
# confirm.
PRESSES=3:10,10:11,14:2,16:10
HEADLESS=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVEN_VIRTUAL_TIME=1)

# The files the game loads, by name, from the game's own tables of pictures
# and sound effects; data/ in the repository must hold exactly those.
expected_data=$("$BUILD_DIR/tools/game_numbers" --data | LC_ALL=C sort) ||
  fail "$BUILD_DIR/tools/game_numbers cannot list the game's data files"
in_repository=$(cd data && printf '%s\n' *.bmp *.wav | LC_ALL=C sort)
[ "$in_repository" = "$expected_data" ] || fail "data/ holds
$in_repository
instead of the game's pictures and sound effects
$expected_data"

# check_data_dir DIR: DIR holds exactly the files of data/, byte for byte.
check_data_dir() {
  local dir=$1 installed
  installed=$(find "$dir" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
  [ "$installed" = "$expected_data" ] || fail "$dir holds
$installed
instead of
$expected_data"
  local file
  for file in $expected_data; do
    cmp -s "data/$file" "$dir/$file" || fail "$dir/$file differs from data/$file"
  done
}

# check_desktop_entry ENTRY EXEC: a valid desktop entry that starts EXEC.
check_desktop_entry() {
  local entry=$1 exec=$2
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  grep -Fqx "Exec=$exec" "$entry" || fail "$entry: Exec is not $exec: $(grep '^Exec=' "$entry")"
  grep -qx 'Categories=Game;LogicGame;' "$entry" || fail "$entry: wrong Categories"
  grep -qx 'Icon=talven' "$entry" || fail "$entry: wrong Icon"
  grep -qx 'Type=Application' "$entry" || fail "$entry: wrong Type"
}

# check_icon ICON: the 64x64 PNG of data/icon.png.
check_icon() {
  local icon=$1
  cmp -s data/icon.png "$icon" || fail "$icon is not data/icon.png"
  grep -q 'PNG image data, 64 x 64' <<<"$(file "$icon")" || fail "$icon is not a 64x64 PNG: $(file "$icon")"
}

# check_stripped PROGRAM: PROGRAM is a stripped program.
check_stripped() {
  case $(file -b "$1") in
    *", stripped"*) ;;
    *) fail "$1 is not a stripped program: $(file -b "$1")" ;;
  esac
}

# play_session WHAT SAVES NAME=VALUE... COMMAND: runs COMMAND (a launcher) as
# a player with the press shim's scripted session, headless; it must end with
# status 0, print nothing and leave a 64-byte autosave in SAVES.
play_session() {
  local what=$1 saves=$2
  shift 2
  run_as_player "${HEADLESS[@]}" LD_PRELOAD="$shim" TALVEN_PRESSES="$PRESSES" "$@"
  expect_clean_exit "$what"
  [ "$(stat -c %s "$saves/autosave.tvn" 2>/dev/null)" = 64 ] ||
    fail "$what: no 64-byte autosave in $saves: $(ls -la "$saves" 2>&1)"
}

# make_deb: builds the Debian package from $BUILD_DIR with cpack into
# $work/deb; sets deb.
make_deb() {
  local deb_dir=$work/deb debs
  mkdir -m 755 "$deb_dir"
  (cd "$BUILD_DIR" && cpack -G DEB -B "$deb_dir") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
  debs=("$deb_dir"/talven_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single talven_*.deb: $(ls "$deb_dir")"
  deb=${debs[0]}
}
