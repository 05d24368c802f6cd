#!/usr/bin/env bash
# labels: fast launchers
# scripts/play.sh, from a copy of its files whose setup and build steps are
# stand-ins, so that nothing is built and no save lands in the repository:
# it sets up, builds and runs the game in the repository with the launchers'
# defaults, restarts it silently without an audio device, explains a failure
# in one line, and Ctrl+C ends the game; with the real game and no display it
# ends with 255 and one line.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh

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
  (cd "$work" && exec env -i PATH="$player_path" "${player_env[@]}" HOME="$work/home" RECORD="$record" "$@" bash -- -repo/scripts/play.sh) \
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

# The real game without a display, no video driver named: status 255 and the
# one line, where it ran unseen before (a bound of 60 s stops it; the time is
# reported, the goal being 2 s). A login session's XDG_RUNTIME_DIR is given.
cp "$BUILD_DIR/talven" "$copy/build-game/talven"
mkdir -m 700 "$work/runtime"
started_at=$(date +%s%N)
(cd "$work" && exec env -i PATH="$player_path" "${player_env[@]}" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  timeout 60 bash -- -repo/scripts/play.sh) >"$work/out" 2>"$work/err" </dev/null && status=0 || status=$?
took_ms=$((($(date +%s%N) - started_at) / 1000000))
[ "$status" -eq 255 ] || fail "play.sh with the real game and no display: status $status: $(cat "$work/err")"
one_line "play.sh with the real game and no display" "no display was given"
note "no display -> 255 in $took_ms ms: $(cat "$work/err")"
ok "play.sh with the real game, no display and no driver named: status 255 and one line"
