#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The installed launcher (packaging/talven.in, through cmake --install into a
# scratch prefix) with a stand-in game that records how it was started: HOME
# must be an absolute path; paths that begin with "-" are not taken for
# options; every start deals fresh boards unless the player chose a seed.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher

for home in relative/home -home '' unset; do
  if [ "$home" = unset ]; then
    run_as_player "$launcher"
  else
    run_as_player HOME="$home" "$launcher"
  fi
  [ "$status" -eq 1 ] || fail "HOME '$home': status $status instead of 1"
  one_line "HOME '$home'" "HOME is not"
  [ ! -e "$record" ] || fail "HOME '$home': the game started"
  [ -z "$(ls -A "$work/cwd")" ] || fail "HOME '$home': the launcher wrote into the folder it was started from: $(ls -A "$work/cwd")"
  note "HOME '$home' -> $(cat "$work/err")"
done
ok "installed launcher: a HOME that is unset, empty or not absolute (also one beginning with -) is refused with one line"

# Started by a relative path that begins with "-" (sh -- -tree/games/talven).
ln -s "$prefix" "$work/cwd/-tree"
run_as_player HOME="$work/home" sh -- -tree/games/talven
rm "$work/cwd/-tree"
[ "$status" -eq 0 ] || fail "as -tree/games/talven: status $status: $(cat "$work/err")"
recorded "pwd=$saves" "as -tree/games/talven, the game runs in ~/.local/share/talven"
recorded "TALVEN_SEED=random" "fresh boards by default"
run_as_player HOME="$work/home" TALVEN_SEED= "$launcher"
recorded "TALVEN_SEED=" "the player's seed setting"
ok "installed launcher: started as -tree/games/talven (a path beginning with -) it runs the game; TALVEN_SEED is random unless the player set it, even empty"
