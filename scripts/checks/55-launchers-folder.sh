#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The installed launcher (packaging/talven.in, through cmake --install into a
# scratch prefix) with a stand-in game that records how it was started: no
# arguments are passed on; the game runs in ~/.local/share/talven (mode 700),
# or $XDG_DATA_HOME/talven when that is absolute, never where the launcher
# was started, with a data link to the installed data, replaced when stale,
# while a real data folder in the way is refused in one line; the launcher is
# found through a link on the PATH and after its tree moved, and never writes
# into it; the pacing and SDL defaults, and the player's own.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher

# The saves' folder, the data link and the settings.
installed_data=$(cd "$prefix/share/games/talven/data" && pwd -P)
before_prefix=$(snapshot "$prefix")
run_as_player HOME="$work/home" "$launcher" one two
expect_clean_exit "the launcher"
recorded "args=0" "arguments are not passed on"
recorded "pwd=$saves" "runs in ~/.local/share/talven"
recorded "data=$installed_data" "data links to the installed data"
for setting in "${defaults[@]}" "SDL_AUDIODRIVER unset"; do
  recorded "$setting" "the launcher's defaults"
done
[ "$(stat -c %a "$saves")" = 700 ] || fail "the saves folder is not private"
ok "installed launcher: no arguments passed on, runs in ~/.local/share/talven (mode 700) with data linked, SDL12COMPAT and pacing defaults set"

for pacing in exact ''; do
  run_as_player HOME="$work/home" SDL12COMPAT_WINDOW_SCALING=2 SDL12COMPAT_SCALE_METHOD=linear \
    SDL12COMPAT_SYNC_TO_VBLANK=0 SDL12COMPAT_USE_GAME_CONTROLLERS=0 TALVEN_PACING="$pacing" "$launcher"
  expect_clean_exit "the launcher with the player's settings"
  for setting in TALVEN_PACING="$pacing" SDL12COMPAT_WINDOW_SCALING=2 SDL12COMPAT_SCALE_METHOD=linear \
    SDL12COMPAT_SYNC_TO_VBLANK=0 SDL12COMPAT_USE_GAME_CONTROLLERS=0; do
    recorded "$setting" "the player's own settings"
  done
done
ok "installed launcher: keeps the player's own SDL12COMPAT and pacing settings, even an empty pacing"

run_as_player HOME="$work/home" XDG_DATA_HOME="$work/xdg" "$launcher"
expect_clean_exit "the launcher with XDG_DATA_HOME"
recorded "pwd=$work/xdg/talven" "runs in \$XDG_DATA_HOME/talven"
run_as_player HOME="$work/home" XDG_DATA_HOME=relative/dir "$launcher"
expect_clean_exit "the launcher with a relative XDG_DATA_HOME"
recorded "pwd=$saves" "a relative XDG_DATA_HOME is ignored"
[ -z "$(ls -A "$work/cwd")" ] || fail "the launcher wrote into the folder it was started from: $(ls -A "$work/cwd")"
ok "installed launcher: \$XDG_DATA_HOME/talven when set, a relative XDG_DATA_HOME ignored"

for old in /nonexistent/talven/data "$repo/data"; do
  rm -f "$saves/data"
  ln -s "$old" "$saves/data"
  run_as_player HOME="$work/home" "$launcher"
  expect_clean_exit "the launcher with an old link"
  recorded "data=$installed_data" "a link to $old is replaced"
done
rm "$saves/data"
mkdir "$saves/data"
touch "$saves/data/mine"
run_as_player HOME="$work/home" "$launcher"
[ "$status" -eq 1 ] || fail "a real data folder: status $status instead of 1"
one_line "a real data folder" 'is not a link'
[ ! -e "$record" ] || fail "the game started with a real data folder in the way"
[ -e "$saves/data/mine" ] || fail "the player's data folder was touched"
rm -r "$saves/data"
ok "installed launcher: replaces a stale or foreign data link, leaves a real data folder alone with one line"

# Through a link on the PATH, and after the whole tree moved elsewhere.
mkdir -p "$work/bin"
ln -s "$launcher" "$work/bin/talven"
player_path_before=$player_path
player_path=$work/bin:/usr/bin:/bin
run_as_player HOME="$work/home" talven
player_path=$player_path_before
expect_clean_exit "the launcher through a link on the PATH"
recorded "data=$installed_data" "through a link, data still links to the installed data"
[ "$(snapshot "$prefix")" = "$before_prefix" ] || fail "the launcher wrote into the install tree: $(diff <(echo "$before_prefix") <(snapshot "$prefix"))"
mv "$prefix" "$work/moved"
run_as_player HOME="$work/home" "$work/moved/games/talven"
moved_status=$status
moved_data=$(cd "$work/moved/share/games/talven/data" && pwd -P)
mv "$work/moved" "$prefix"
status=$moved_status
expect_clean_exit "the launcher of a moved tree"
recorded "data=$moved_data" "a moved tree's data is found"
ok "installed launcher: found through a link on the PATH and after the tree moved; never wrote into the tree"
