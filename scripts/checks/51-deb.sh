#!/usr/bin/env bash
# labels: fast package x11
# resources: build-dir
# (cmake --install and cpack write their manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The Debian package, built with cpack from $BUILD_DIR: its control fields
# (Package talven, Section games, this machine's architecture, the TALVEN
# team as maintainer, SDL and SDL_mixer in Depends, the project's version)
# and its contents (the launcher, the program, the data, the desktop entry,
# the icons, the manual page, the changelog, the AppStream metadata, nothing
# outside /usr); Debian's own judges find nothing to say about it: lintian
# (pedantic, with its info and experimental tags; a tag the package
# overrides, with its reason, is listed), appstreamcli (pedantic) on the
# metadata and desktop-file-validate on the entry. Then its tree, unpacked
# into a scratch folder where nothing else looks: a stripped program without
# .comment, built with Debian's hardening (relro, bindnow, fortify, stack
# protector), exactly data/, the icons in every size from 16 to 256, talven(6)
# with talven-bin(6) linked to it, a changelog whose newest entry is the
# package's version, metadata naming the entry, the command, this release and
# the screenshots of docs/screenshots/, a desktop entry starting
# /usr/games/talven whose StartupWMClass is the class of the real window the
# tree's launcher opens under Xvfb (read with xprop), and the game played
# through the tree's own launcher headless with scripted presses (exit 0, a
# 64-byte autosave, data linked to the tree's data) without writing into the
# tree. Installing it with apt is 52-apt-install.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools desktop-file-validate dpkg-shlibdeps dpkg-parsechangelog cpack file readelf man lintian \
  appstreamcli Xvfb xdotool xprop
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
project_version=$(project_version)
if [ -n "$project_version" ]; then
  [ "$(field Version)" = "$project_version" ] || fail "version $(field Version) is not the project's $project_version"
else
  note "the project sets no version; the package says $(field Version)"
fi
note "$(basename "$deb"): Version $(field Version), Depends: $(field Depends)"
file_list=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/games/talven /usr/games/talven-bin /usr/share/games/talven/data/font.bmp \
  /usr/share/applications/talven.desktop "${icon_paths[@]/#//usr/}" /usr/share/man/man6/talven.6.gz \
  /usr/share/man/man6/talven-bin.6.gz /usr/share/doc/talven/copyright /usr/share/doc/talven/changelog.gz \
  /usr/share/metainfo/org.talven.talven.metainfo.xml; do
  grep -Fqx "$path" <<<"$file_list" || fail "the package lacks $path"
done
echo "$file_list" | grep -v -e '^/usr/' -e '^/$' && fail "the package has files outside /usr"
ok "cpack made $(basename "$deb"): section games, Depends on SDL and SDL_mixer, everything under /usr"

# lintian's verdict, every tag shown (an overridden one with its reason);
# any tag that is not overridden fails.
lintian_status=0
lintian --pedantic --display-info --display-experimental --info --show-overrides \
  --fail-on error,warning,info,pedantic,experimental "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
findings=$(grep -v -e '^running with root privileges' "$work/lintian.log" || true)
[ "$lintian_status" -eq 0 ] || fail "lintian (status $lintian_status): $findings"
if [ -n "$findings" ]; then
  note "lintian: $findings"
fi
ok "$(lintian --version 2>/dev/null) --pedantic with info and experimental tags finds nothing to say about $(basename "$deb")"

root=$work/unpacked
dpkg-deb -x "$deb" "$root"
for path in /usr/games/talven /usr/games/talven-bin; do
  [ -x "$root$path" ] || fail "the package's $path is not a program"
done
check_stripped "$root/usr/games/talven-bin"
check_hardened "$root/usr/games/talven-bin"
check_data_dir "$root/usr/share/games/talven/data"
check_icons "$root/usr"
check_manual "$root/usr"
check_changelog "$root/usr" "$(field Version)"
check_metainfo "$root/usr" "$(field Version)"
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
ok "the unpacked package: stripped, hardened game, data, desktop entry, icons, manual, changelog, metadata; its launcher played a scripted session (64-byte autosave) without writing into the tree"

# The window the tree's launcher opens, on an X server of its own, belongs to
# the desktop entry: its class is the entry's StartupWMClass.
before_cleanup() {
  end_detached_session
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || :
    wait "$xvfb_pid" 2>/dev/null || :
  fi
}
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
waited=0
until [ -s "$work/display" ]; do
  running "$xvfb_pid" || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  [ "$waited" -lt 600 ] || fail "Xvfb gave no display number in 30 s"
  sleep 0.05
  waited=$((waited + 1))
done
display=:$(cat "$work/display")
start_detached env -i PATH="$player_path" HOME="$home" DISPLAY="$display" SDL_AUDIODRIVER=dummy \
  "$root/usr/games/talven"
window=
waited=0
until window=$(DISPLAY=$display xdotool search --name '^TALVEN$' 2>/dev/null | head -n 1) && [ -n "$window" ]; do
  running "$detached_pid" || fail "the launcher ended before its window showed"
  [ "$waited" -lt 600 ] || fail "no TALVEN window on $display after 30 s"
  sleep 0.05
  waited=$((waited + 1))
done
class=$(DISPLAY=$display xprop -id "$window" WM_CLASS)
kill -TERM "$detached_pid"
end_detached 30 || fail "the launcher runs on after a TERM"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/talven.desktop")
[ "${class##*, }" = "\"$entry_class\"" ] ||
  fail "the window's class ($class) is not the desktop entry's StartupWMClass $entry_class"
ok "the window of the tree's launcher has the class $entry_class that the desktop entry claims ($class)"
