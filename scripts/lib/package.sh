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

# check_desktop_entry ENTRY EXEC: a desktop entry that desktop-file-validate
# finds nothing to say about (not even a hint), that starts EXEC and that
# claims the game program's window (StartupWMClass).
check_desktop_entry() {
  local entry=$1 exec=$2 findings
  findings=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $entry: $findings"
  [ -z "$findings" ] || fail "desktop-file-validate: $findings"
  grep -qx 'StartupWMClass=talven-bin' "$entry" ||
    fail "$entry: StartupWMClass is not talven-bin: $(grep '^StartupWMClass=' "$entry")"
  grep -Fqx "Exec=$exec" "$entry" || fail "$entry: Exec is not $exec: $(grep '^Exec=' "$entry")"
  grep -qx 'Categories=Game;LogicGame;' "$entry" || fail "$entry: wrong Categories"
  grep -qx 'Icon=talven' "$entry" || fail "$entry: wrong Icon"
  grep -qx 'Type=Application' "$entry" || fail "$entry: wrong Type"
}

# The sizes of the icon in the icon theme, and the files an install puts in
# place for them, relative to the prefix.
icon_sizes=(16 22 24 32 48 64 128 256)
icon_paths=()
for size in "${icon_sizes[@]}"; do
  icon_paths+=("share/icons/hicolor/${size}x$size/apps/talven.png")
done

# check_icons PREFIX: the icon under PREFIX in every size, each a PNG of the
# size its folder names, made by the generator (data/icon.png at 64, else
# data/icon-SIZE.png).
check_icons() {
  local size icon made
  for size in "${icon_sizes[@]}"; do
    icon=$1/share/icons/hicolor/${size}x$size/apps/talven.png
    made=data/icon-$size.png
    [ "$size" -ne 64 ] || made=data/icon.png
    cmp -s "$made" "$icon" || fail "$icon is not $made"
    grep -q "PNG image data, $size x $size," <<<"$(file "$icon")" ||
      fail "$icon is not a ${size}x$size PNG: $(file "$icon")"
  done
}

# check_stripped PROGRAM: PROGRAM is a stripped program without the
# compilers' notes (.comment), as Debian strips programs.
check_stripped() {
  case $(file -b "$1") in
    *", stripped"*) ;;
    *) fail "$1 is not a stripped program: $(file -b "$1")" ;;
  esac
  ! readelf -SW "$1" | grep -q ' \.comment ' || fail "$1 keeps a .comment section"
}

# check_hardened PROGRAM: PROGRAM was built with the hardening of Debian's
# own builds: relocations read-only from the start (relro and bindnow),
# checked string calls (fortify) and a stack protector.
check_hardened() {
  local symbols
  symbols=$(readelf --dyn-syms -W "$1")
  readelf -lW "$1" | grep -q GNU_RELRO || fail "$1 has no read-only relocations (relro)"
  readelf -dW "$1" | grep -q 'BIND_NOW' || fail "$1 binds lazily (no bindnow)"
  grep -q '__[a-z]*printf_chk@' <<<"$symbols" || fail "$1 calls no checked string functions (no fortify)"
  grep -q '__stack_chk_fail@' <<<"$symbols" || fail "$1 has no stack protector"
}

# check_manual PREFIX: the manual page talven(6) under PREFIX, naming both
# programs, which man shows without a warning; talven-bin(6) links to it.
check_manual() {
  local pages=$1/share/man/man6 warnings
  [ -f "$pages/talven.6.gz" ] || fail "no manual page $pages/talven.6.gz"
  [ "$(readlink "$pages/talven-bin.6.gz")" = talven.6.gz ] ||
    fail "$pages/talven-bin.6.gz does not link to talven.6.gz: $(ls -l "$pages")"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$pages/talven-bin.6.gz" 2>&1 >/dev/null) ||
    fail "man cannot show $pages/talven-bin.6.gz: $warnings"
  [ -z "$warnings" ] || fail "man warns about talven(6): $warnings"
  zcat "$pages/talven.6.gz" | grep -q '^talven, talven-bin \\- ' ||
    fail "talven(6) does not name both programs in its NAME section"
}

# check_changelog PREFIX VERSION: the Debian changelog under PREFIX, whose
# newest entry is VERSION.
check_changelog() {
  local changelog=$1/share/doc/talven/changelog.gz newest
  [ -f "$changelog" ] || fail "no changelog $changelog"
  newest=$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version 2>&1) ||
    fail "dpkg-parsechangelog cannot read $changelog: $newest"
  [ "$newest" = "$2" ] || fail "the changelog's newest entry is $newest, not $2"
}

# check_metainfo PREFIX VERSION: the one AppStream metadata file under
# PREFIX, which appstreamcli accepts without a remark, even a pedantic one,
# and which describes this package (scripts/lib/check_metainfo.py).
check_metainfo() {
  local files findings
  files=("$1"/share/metainfo/*)
  [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] ||
    fail "not one metainfo file in $1/share/metainfo: $(ls "$1/share/metainfo" 2>&1)"
  findings=$(appstreamcli validate --no-net --pedantic --no-color "${files[0]}" 2>&1) ||
    fail "appstreamcli rejects ${files[0]}: $findings"
  # Its remarks are lines "E:", "W:", "I:" or "P:" and what follows them.
  ! grep -q '^[A-Z]: ' <<<"$findings" || fail "appstreamcli: $findings"
  python3 scripts/lib/check_metainfo.py "${files[0]}" "$2" docs/screenshots ||
    fail "${files[0]} does not describe this package"
}

# project_version: the version of the project the build in $BUILD_DIR made.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt"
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
