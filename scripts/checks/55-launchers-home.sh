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

# --help and --version answer on stdout and start nothing: no game, no save
# folder. Each row: the settings, the argument, then words the answer holds.
rm -rf "$saves"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD_DIR/CMakeCache.txt"
answer_cases=(
  "HOME=$work/home|--help|Usage: talven|arrow keys|Escape|Saves (the best score and a game left in progress): $saves"
  "HOME=$work/home XDG_DATA_HOME=$work/xdg|-h|Saves (the best score and a game left in progress): $work/xdg/talven"
  "HOME=relative|--help|HOME is not an absolute path"
  "HOME=$work/home|--version|talven $version"
)
for case in "${answer_cases[@]}"; do
  IFS='|' read -r -a fields <<<"$case"
  read -r -a given <<<"${fields[0]}"
  run_as_player "${given[@]}" "$launcher" "${fields[1]}" extra
  [ "$status" -eq 0 ] || fail "${fields[1]} (${fields[0]}): status $status: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "${fields[1]}: stderr: $(cat "$work/err")"
  for words in "${fields[@]:2}"; do
    grep -qF -- "$words" "$work/out" || fail "${fields[1]} (${fields[0]}) does not say '$words': $(cat "$work/out")"
  done
  [ ! -e "$record" ] || fail "${fields[1]} started the game"
  [ ! -e "$saves" ] && [ ! -e "$work/xdg" ] || fail "${fields[1]} made a save folder"
done
note "--version -> $(cat "$work/out")"
ok "installed launcher: --help says how to play and where the saves are, --version gives $version; neither starts the game or makes a folder"
