#!/usr/bin/env bash
# labels: fast package
# resources: build-dir
# (cmake --install and cpack write their manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The Debian package, built with cpack from $BUILD_DIR: its control fields
# (Package talven, Section games, this machine's architecture, the TALVEN
# team as maintainer, SDL and SDL_mixer in Depends, the project's version)
# and its contents (the launcher, the program, the data, the desktop entry and
# the icon, nothing outside /usr); then its tree, unpacked into a scratch
# folder where nothing else looks: a stripped program, exactly data/, the
# icon, a desktop entry starting /usr/games/talven, and the game played
# through the tree's own launcher headless with scripted presses (exit 0, a
# 64-byte autosave, data linked to the tree's data) without writing into the
# tree. Installing it with apt is 52-apt-install.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools desktop-file-validate dpkg-shlibdeps cpack file
# shellcheck source=scripts/lib/package.sh
source scripts/lib/package.sh

make_deb
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talven ] || fail "package name $(field Package)"
[ "$(field Section)" = games ] || fail "section $(field Section)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
grep -q 'TALVEN team' <<<"$(field Maintainer)" || fail "maintainer $(field Maintainer)"
grep -q 'libsdl1.2debian' <<<"$(field Depends)" || fail "no SDL in Depends: $(field Depends)"
grep -q 'libsdl-mixer1.2' <<<"$(field Depends)" || fail "no SDL_mixer in Depends: $(field Depends)"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
if [ -n "$project_version" ]; then
  [ "$(field Version)" = "$project_version" ] || fail "version $(field Version) is not the project's $project_version"
else
  note "the project sets no version; the package says $(field Version)"
fi
note "$(basename "$deb"): Version $(field Version), Depends: $(field Depends)"
file_list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/games/talven /usr/games/talven-bin /usr/share/games/talven/data/font.bmp \
  /usr/share/applications/talven.desktop /usr/share/icons/hicolor/64x64/apps/talven.png \
  /usr/share/doc/talven/copyright; do
  grep -Fqx "$path" <<<"$file_list" || fail "the package lacks $path"
done
echo "$file_list" | grep -v -e '^/usr/' -e '^/$' && fail "the package has files outside /usr"
ok "cpack made $(basename "$deb"): section games, Depends on SDL and SDL_mixer, everything under /usr"

root=$work/unpacked
dpkg-deb -x "$deb" "$root"
for path in /usr/games/talven /usr/games/talven-bin; do
  [ -x "$root$path" ] || fail "the package's $path is not a program"
done
check_stripped "$root/usr/games/talven-bin"
check_data_dir "$root/usr/share/games/talven/data"
check_icon "$root/usr/share/icons/hicolor/64x64/apps/talven.png"
head -n 1 "$root/usr/share/doc/talven/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the package's copyright file is not in Debian's machine-readable format"
check_desktop_entry "$root/usr/share/applications/talven.desktop" /usr/games/talven
before_root=$(snapshot "$root")
home=$work/unpacked-player
mkdir -p "$home"
play_session "the unpacked package's launcher" "$home/.local/share/talven" HOME="$home" "$root/usr/games/talven"
[ "$(readlink "$home/.local/share/talven/data")" = "$(cd "$root/usr/share/games/talven/data" && pwd -P)" ] ||
  fail "data links to $(readlink "$home/.local/share/talven/data")"
[ "$(snapshot "$root")" = "$before_root" ] || fail "the game wrote into the package's tree"
ok "the unpacked package: stripped game, data, desktop entry and icon; its launcher played a scripted session (64-byte autosave) without writing into the tree"
