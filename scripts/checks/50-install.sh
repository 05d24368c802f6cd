#!/usr/bin/env bash
# labels: fast package
# resources: build-dir
# (cmake --install and cpack write their manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# Installing from source as a player gets it: cmake --install into a scratch
# prefix (with a space in its path) lays out games/talven (a sh launcher),
# games/talven-bin (the program), share/games/talven/data/ (exactly the
# game's pictures and sounds, as its tables name them), the icons in every
# size from 16 to 256, the manual page talven(6) with talven-bin(6) linked to
# it, the changelog, the AppStream metadata that appstreamcli accepts
# (pedantic) and a desktop entry that desktop-file-validate accepts without a
# remark, whose Exec quotes the launcher's path, and nothing else; then the real game,
# started through that launcher headless with scripted presses, plays a
# session (exit 0, nothing printed, a 64-byte autosave in
# ~/.local/share/talven) without writing into the installed tree. The
# launcher's own rules are checked in the 55-launchers-* checks.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_tools desktop-file-validate file man dpkg-parsechangelog appstreamcli
# shellcheck source=scripts/lib/package.sh
source scripts/lib/package.sh

prefix="$work/games prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
launcher=$prefix/games/talven
[ -x "$launcher" ] || fail "no launcher at $launcher"
[ "$(head -n 1 "$launcher")" = '#!/bin/sh' ] || fail "the launcher is not a sh script"
sh -n "$launcher" || fail "the launcher does not parse"
[ -x "$prefix/games/talven-bin" ] || fail "no game program at $prefix/games/talven-bin"
grep -q ELF <<<"$(file "$prefix/games/talven-bin")" || fail "talven-bin is not a program"
check_data_dir "$prefix/share/games/talven/data"
check_icons "$prefix"
check_manual "$prefix"
check_changelog "$prefix" "$(project_version)"
check_metainfo "$prefix" "$(project_version)"
# The prefix has a space in it, so the desktop entry quotes the command.
check_desktop_entry "$prefix/share/applications/talven.desktop" "\"$launcher\""
unexpected=$(cd "$prefix" && find . ! -type d | LC_ALL=C sort | grep -v -x -F \
  -e ./games/talven -e ./games/talven-bin -e ./share/applications/talven.desktop \
  "${icon_paths[@]/#/-e./}" -e ./share/man/man6/talven.6.gz -e ./share/man/man6/talven-bin.6.gz \
  -e ./share/metainfo/org.talven.talven.metainfo.xml -e ./share/doc/talven/copyright \
  -e ./share/doc/talven/changelog.gz | grep -v '^\./share/games/talven/data/[^/]*$' || true)
[ -z "$unexpected" ] || fail "cmake --install put unexpected files: $unexpected"
ok "cmake --install lays out games/, share/games/talven/data/ (the game's $(echo "$expected_data" | wc -l) pictures and sounds), a valid desktop entry, the icons from 16 to 256, the manual, the changelog and the metadata"

before_prefix=$(snapshot "$prefix")
home=$work/home
mkdir -p "$home"
play_session "the installed game" "$home/.local/share/talven" HOME="$home" "$launcher"
[ "$(snapshot "$prefix")" = "$before_prefix" ] || fail "the game wrote into the install tree"
ok "the source-installed game played a scripted session (64-byte autosave, exit 0) without writing into the tree"
