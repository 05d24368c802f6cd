#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install and cpack write their manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The desktop launchers, scripts/play.sh and the installed launcher
# (packaging/talven.in, through cmake --install into a scratch prefix), with
# the game runner they share (packaging/game_runner.sh):
#  - with a stand-in game that records how it was started: HOME must be an
#    absolute path; paths that begin with "-" are not taken for options; no
#    arguments are passed on; the game runs in ~/.local/share/talven (mode
#    700), or $XDG_DATA_HOME/talven when that is absolute, never where the
#    launcher was started, with a data link to the installed data, replaced
#    when stale, while a real data folder in the way is refused in one line;
#    the launcher is found through a link on the PATH and after its tree
#    moved, and never writes into it; the game's failures (255, 253, any
#    other status) come back with one line each; a game without an audio
#    device (status 252) is started again with SDL's silent audio driver,
#    with one line saying so; ending the launcher (TERM, HUP, Ctrl+C's INT to
#    the whole process group, and SIGKILL where setpriv can tie the game to
#    it) ends the game; the pacing, seed and SDL defaults, and the player's own;
#  - with the real game through the installed launcher: without an audio
#    device it plays a scripted session silently (exit 0, one line, a 64-byte
#    autosave), and Ctrl+C ends it.
# scripts/play.sh runs from a copy of its files whose setup and build steps
# are stand-ins, so that nothing is built and no save lands in the repository.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_build talven harness/libpress_shim.so harness/libstep_shim.so
require_writable_build
shim=$BUILD_DIR/harness/libpress_shim.so
step_shim=$BUILD_DIR/harness/libstep_shim.so

work=$(mktemp -d)
trap 'end_detached_session; rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home"
record=$work/record
# The settings the launchers give the game unless the player gives them.
settings=(TALVEN_PACING TALVEN_SEED SDL_AUDIODRIVER SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_SCALE_METHOD
  SDL12COMPAT_SYNC_TO_VBLANK SDL12COMPAT_USE_GAME_CONTROLLERS)
defaults=(TALVEN_PACING=efficient TALVEN_SEED=random SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest
  SDL12COMPAT_SYNC_TO_VBLANK=1 SDL12COMPAT_USE_GAME_CONTROLLERS=1)

# ------------------------------------------------------ the installed launcher
prefix="$work/games prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
launcher=$prefix/games/talven
real_game=$work/real-talven-bin
cp "$prefix/games/talven-bin" "$real_game"
write_stand_in_game "$prefix/games/talven-bin" "${settings[@]}"
saves=$work/home/.local/share/talven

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

# A game that fails, or cannot open an audio device. Each row: what the game
# does (statuses loud/silent), what the player set, then the status, the
# number of starts and the words of the one or two lines expected.
status_cases=(
  "252/0|default|0|2|plays without sound"
  "252/252|default|252|2|not even SDL's silent one"
  "252/252|dummy|252|1|not even SDL's silent one"
  "255/255|default|255|1|video"
  "253/253|default|253|1|game pad"
  "7/0|default|7|1|status 7"
  "255/0|pulseaudio|0|2|sound driver pulseaudio (SDL_AUDIODRIVER) could not start"
  "255/255|jack|255|2|could not start its video"
  "255/0|default|255|1|could not start its video"
  "255/255|dummy|255|1|could not start its video"
)
for case in "${status_cases[@]}"; do
  IFS='|' read -r statuses setting expect_status expect_runs words <<<"$case"
  driver=()
  [ "$setting" = default ] || driver=(SDL_AUDIODRIVER="$setting")
  run_as_player HOME="$work/home" STAND_IN_STATUS="${statuses%/*}" STAND_IN_SILENT_STATUS="${statuses#*/}" \
    "${driver[@]}" "$launcher"
  [ "$status" -eq "$expect_status" ] || fail "$case: status $status"
  [ "$(runs)" -eq "$expect_runs" ] || fail "$case: started $(runs) times: $(cat "$record")"
  [ "$expect_runs" -eq 1 ] || [ "$(grep -c '^SDL_AUDIODRIVER=dummy$' "$record")" -eq 1 ] ||
    fail "$case: the second start is not silent: $(cat "$record")"
  [ ! -s "$work/out" ] || fail "$case: stdout: $(cat "$work/out")"
  grep -q -- "$words" "$work/err" || fail "$case: stderr does not say '$words': $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq "$((expect_runs == 2 && expect_status != 0 ? 2 : 1))" ] ||
    fail "$case: stderr: $(cat "$work/err")"
  note "game $statuses, audio $setting -> status $status, $(runs) start(s): $(tr '\n' ' ' <"$work/err")"
done
ok "installed launcher: passes the game's status on with one line for each failure; without an audio device the game starts again silently with one line; it does not loop"

# A game that cannot start (255): the line names the display only when the
# game was to use one. Each row: the settings, then words the line must
# hold and words it must not.
display_cases=(
  "SDL_VIDEODRIVER=dummy|SDL_VIDEODRIVER=dummy|display"
  "SDL_VIDEODRIVER=offscreen|SDL_VIDEODRIVER=offscreen|display"
  "DISPLAY=:4711|is a display available?|no display"
  "SDL_VIDEODRIVER=x11|is a display available?|no display"
  "WAYLAND_DISPLAY=wayland-9|is a display available?|no display"
  "-|no display was given|is a display available?"
)
for case in "${display_cases[@]}"; do
  IFS='|' read -r setting words not_words <<<"$case"
  given=()
  [ "$setting" = - ] || given=("$setting")
  run_as_player HOME="$work/home" STAND_IN_STATUS=255 "${given[@]}" "$launcher"
  [ "$status" -eq 255 ] || fail "255 with $setting: status $status"
  one_line "255 with $setting" "$words"
  ! grep -qF -- "$not_words" "$work/err" || fail "255 with $setting: the line says '$not_words': $(cat "$work/err")"
  note "255 with $setting -> $(cat "$work/err")"
done
ok "installed launcher: a game that cannot start is explained without blaming a display it never tried"

# A save folder that cannot be written, in a way that binds root too (a
# read-only bind mount in a private mount namespace), else by its mode: one
# warning line at the start, and the game still plays.
unwritable=()
if [ "$(id -u)" -eq 0 ]; then
  if unshare -m true 2>/dev/null; then
    # shellcheck disable=SC2016  # expanded by the inner shell
    unwritable=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' sh "$saves")
  fi
else
  unwritable=(chmod-0555)
fi
if [ "${#unwritable[@]}" -eq 0 ]; then
  note "skipped the unwritable save folder: root may not make a private mount here (unshare -m)"
else
  run_as_player HOME="$work/home" "$launcher"
  if [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
    fail "a writable save folder: status $status: $(cat "$work/err")"
  fi
  if [ "${unwritable[0]}" = chmod-0555 ]; then
    chmod 0555 "$saves"
    run_as_player HOME="$work/home" "$launcher"
    chmod 0755 "$saves"
  else
    run_as_player HOME="$work/home" "${unwritable[@]}" "$launcher"
  fi
  [ "$status" -eq 0 ] || fail "an unwritable save folder: status $status: $(cat "$work/err")"
  [ "$(runs)" -eq 1 ] || fail "an unwritable save folder: the game did not run once"
  one_line "an unwritable save folder" "cannot be written"
  note "unwritable save folder -> $(cat "$work/err")"
  ok "installed launcher: a save folder that cannot be written gets one warning line, and the game plays"
fi

# Started with TERM, HUP and INT ignored (as nohup, or a parent that ignores
# them, leaves a launcher), the launcher still starts the game with all three
# at their defaults: the game's own SigIgn mask must not hold them.
cat >"$work/signal-game" <<'EOF2'
#!/bin/sh
grep '^SigIgn:' /proc/self/status >>"$RECORD"
EOF2
chmod 755 "$work/signal-game"
cp "$prefix/games/talven-bin" "$work/stand-in-talven-bin"
cp "$work/signal-game" "$prefix/games/talven-bin"
run_as_player HOME="$work/home" env --ignore-signal=TERM,HUP,INT "$launcher"
cp "$work/stand-in-talven-bin" "$prefix/games/talven-bin"
[ "$status" -eq 0 ] || fail "with signals ignored: status $status: $(cat "$work/err")"
ignored_mask=$((16#$(sed -n 's/^SigIgn:[[:space:]]*//p' "$record")))
for signal in HUP INT TERM; do
  [ $((ignored_mask >> ($(kill -l "$signal") - 1) & 1)) -eq 0 ] || fail "the game was started with $signal ignored ($(cat "$record"))"
done
ok "installed launcher: started with TERM, HUP and INT ignored, it starts the game with them at their defaults"

# Ending the launcher ends the game. Each row: the signal and where it goes
# (the launcher, or its whole process group as Ctrl+C sends it).
signal_cases=(TERM:launcher HUP:launcher INT:group)
if setpriv --pdeathsig TERM true 2>/dev/null; then
  signal_cases+=(KILL:launcher)
else
  note "setpriv --pdeathsig does not work here: SIGKILL of the launcher not tried"
fi
# end_launcher SIGNAL TARGET ARGS...: starts env -i ARGS (the launcher), waits
# until the game runs, sends the signal; sets launcher_status.
end_launcher() {
  local signal=$1 target=$2
  shift 2
  start_detached env -i PATH="$player_path" HOME="$work/home" RECORD="$record" "$@"
  wait_for_file "$record.started" 60 || fail "the game did not start ($signal)"
  game_pid=$(cat "$record.started")
  if [ "$target" = group ]; then
    kill -s "$signal" -- "-$detached_pid"
  else
    kill -s "$signal" "$detached_pid"
  fi
  end_detached 60 2>/dev/null || fail "the launcher runs on after $signal"
  launcher_status=$detached_status
  wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "the game runs on after the launcher got $signal"; }
}
for case in "${signal_cases[@]}"; do
  signal=${case%%:*} target=${case#*:}
  rm -f "$record" "$record.started"
  end_launcher "$signal" "$target" STAND_IN_WAIT=1 "$launcher"
  # Ctrl+C reaches the game itself too, now that it starts with INT at its
  # default; whichever comes first ends it.
  if [ "$signal" = INT ]; then
    grep -qx 'got \(INT\|TERM\)' "$record" || fail "the game after INT to the group: $(cat "$record")"
  else
    recorded "got TERM" "the game after $signal to the $target"
  fi
  [ "$launcher_status" -eq $((128 + $(kill -l "$signal"))) ] ||
    fail "the launcher did not end by $signal (status $launcher_status)"
  note "$signal to the $target -> the game got TERM and ended, the launcher ended by $signal"
done
ok "installed launcher: TERM, HUP, Ctrl+C and SIGKILL end the game with it"

# The real game through the launcher.
cp "$real_game" "$prefix/games/talven-bin"
rm -rf "$saves"
run_as_player HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/talven-audio \
  LD_PRELOAD="$shim" TALVEN_PRESSES=3:10,10:11,14:2,16:10 "$launcher"
[ "$status" -eq 0 ] || fail "the real game without an audio device: status $status: $(cat "$work/err")"
one_line "the real game without an audio device" "plays without sound"
[ "$(stat -c %s "$saves/autosave.tvn" 2>/dev/null)" = 64 ] || fail "no 64-byte autosave: $(ls -la "$saves" 2>&1)"
ok "the real game without an audio device: one line, then a silent scripted session (exit 0, a 64-byte autosave)"

start_detached env -i PATH="$player_path" HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  LD_PRELOAD="$shim" TALVEN_PRESSES=3:10 "$launcher"
# The game is the launcher's child once it has started.
waited=0
until game_pid=$(child_named "$detached_pid" talven-bin); do
  [ "$waited" -lt 1200 ] || fail "the real game did not start"
  sleep 0.05
  waited=$((waited + 1))
done
kill -s INT -- "-$detached_pid"
end_detached 60 2>/dev/null || fail "the launcher runs on after Ctrl+C"
launcher_status=$detached_status
wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "the real game runs on after Ctrl+C"; }
[ "$launcher_status" -eq 130 ] || fail "after Ctrl+C the launcher ended with status $launcher_status"
ok "the real game ends on Ctrl+C in the launcher's terminal"

# The real game, started by a launcher that was started with TERM ignored,
# the launcher then killed outright: the kernel's TERM (setpriv) must reach
# the game, which saves the game in progress and ends.
if setpriv --pdeathsig TERM true 2>/dev/null; then
  rm -rf "$saves" "$work/in-play"
  start_detached env --ignore-signal=TERM,HUP,INT env -i PATH="$player_path" HOME="$work/home" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_PRELOAD="$shim $step_shim" TALVEN_PRESSES=3:10 \
    TALVEN_STEPS="flip#8:mark:$work/in-play" "$launcher"
  wait_for_file "$work/in-play" 60 || fail "the real game did not reach its fifth frame"
  game_pid=$(cat "$work/in-play")
  kill -KILL "$detached_pid"
  end_detached 60 2>/dev/null || :
  wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "with TERM ignored, the real game runs on after its launcher was killed"; }
  [ "$(od -An -tu1 -j52 -N1 "$saves/autosave.tvn" 2>/dev/null | tr -d ' ')" = 1 ] ||
    fail "the real game did not save the game in progress: $(ls -la "$saves" 2>&1)"
  ok "the real game, its launcher started with TERM ignored and then killed, ends and saves the game in progress"
else
  note "setpriv --pdeathsig does not work here: the launcher killed with TERM ignored not tried"
fi

# ------------------------------------------------------------- scripts/play.sh
# A copy of what play.sh uses, in a folder whose name begins with "-", with
# stand-ins for the setup and build steps and for the game it builds.
copy=$work/-repo
mkdir -p "$copy/scripts" "$copy/packaging" "$copy/build-game"
cp scripts/play.sh "$copy/scripts/"
cp packaging/game_runner.sh "$copy/packaging/"
ln -s "$repo/data" "$copy/data"
for step in setup build; do
  # shellcheck disable=SC2016  # a script of its own expansions
  printf '#!/bin/sh\necho "%s $*" >>"$RECORD.steps"\n' "$step" >"$copy/scripts/$step.sh"
  chmod 755 "$copy/scripts/$step.sh"
done
write_stand_in_game "$copy/build-game/talven" "${settings[@]}"
play() {
  rm -f "$record.steps"
  status=0
  rm -f "$record"
  (cd "$work" && exec env -i PATH="$player_path" HOME="$work/home" RECORD="$record" "$@" bash -- -repo/scripts/play.sh) \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}
play
[ "$status" -eq 0 ] || fail "play.sh: status $status: $(cat "$work/err")"
[ "$(cat "$record.steps")" = "$(printf 'setup play\nbuild game')" ] || fail "play.sh did not set up and build: $(cat "$record.steps")"
recorded "pwd=$(cd "$copy" && pwd -P)" "play.sh runs the game in the repository"
recorded "args=0" "play.sh passes no arguments"
for setting in "${defaults[@]}" "SDL_AUDIODRIVER unset"; do
  recorded "$setting" "play.sh's defaults"
done
play TALVEN_PACING=exact
recorded "TALVEN_PACING=exact" "play.sh keeps the player's pacing"
play STAND_IN_STATUS=252 STAND_IN_SILENT_STATUS=0
{ [ "$status" -eq 0 ] && [ "$(runs)" -eq 2 ]; } || fail "play.sh without an audio device: status $status, $(runs) starts"
one_line "play.sh without an audio device" "plays without sound"
play STAND_IN_STATUS=255
[ "$status" -eq 255 ] || fail "play.sh: the game's 255 came back as $status"
one_line "play.sh with status 255" "video"
rm -f "$record" "$record.started"
start_detached env -C "$work" -i PATH="$player_path" HOME="$work/home" RECORD="$record" STAND_IN_WAIT=1 \
  bash -- -repo/scripts/play.sh
wait_for_file "$record.started" 60 || fail "play.sh did not start the game"
game_pid=$(cat "$record.started")
kill -s INT -- "-$detached_pid"
end_detached 60 2>/dev/null || fail "play.sh runs on after Ctrl+C"
launcher_status=$detached_status
wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "the game runs on after Ctrl+C in play.sh"; }
grep -qx 'got \(INT\|TERM\)' "$record" || fail "play.sh: Ctrl+C did not reach the game: $(cat "$record")"
[ "$launcher_status" -eq 130 ] || fail "after Ctrl+C play.sh ended with status $launcher_status"
ok "play.sh (from a folder beginning with -): sets up, builds, runs the game in the repository with its defaults, restarts it silently without an audio device, explains a failure in one line, and Ctrl+C ends the game"
