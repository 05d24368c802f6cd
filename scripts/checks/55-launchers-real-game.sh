#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The real game through the installed launcher: without an audio device it
# plays a scripted session silently (exit 0, one line, a 64-byte autosave),
# starting only once where no device can open at all; without a display and
# no video driver named it ends with 255 and one line; Ctrl+C ends it, and
# killing a launcher that ignores TERM still ends it with the game in
# progress saved.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher

# The real game through the launcher.
cp "$real_game" "$prefix/games/talven-bin"
rm -rf "$saves"
run_as_player HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/talven-audio \
  LD_PRELOAD="$shim" TALVEN_PRESSES=3:10,10:11,14:2,16:10 "$launcher"
[ "$status" -eq 0 ] || fail "the real game without an audio device: status $status: $(cat "$work/err")"
one_line "the real game without an audio device" "plays without sound"
[ "$(stat -c %s "$saves/autosave.tvn" 2>/dev/null)" = 64 ] || fail "no 64-byte autosave: $(ls -la "$saves" 2>&1)"
ok "the real game without an audio device: one line, then a silent scripted session (exit 0, a 64-byte autosave)"

# No display and no video driver named (over ssh, on a text console): the
# game ends at start-up with 255 and the launcher's one line, rather than run
# unseen on SDL's offscreen driver. A login session's XDG_RUNTIME_DIR is
# given (without one the Wayland library prints a line of its own). The
# bound only stops a game that runs on; the time taken is reported (the goal
# is 2 s). Each row: DISPLAY (- for none), whether a sound server is named
# (else the launcher finds no audio device, where this machine has none),
# then the words of the line.
# no_display_rows: the rows, with the sound case where this machine has
# none; none at all where SDL may show the game through KMS (what is left out
# is noted on stderr).
no_display_rows() {
  local card free_display=4711
  for card in /dev/dri/card*; do
    if [ -r "$card" ] && [ -w "$card" ]; then
      note "SDL may show the game through $card (KMS) here: the rows without a display are not tried" >&2
      return 0
    fi
  done
  while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
    free_display=$((free_display + 1))
  done
  echo "-|server|no display was given"
  echo ":$free_display|server|is a display available?"
  if no_sound_device_here >/dev/null; then
    echo "-|none|no display was given"
  else
    note "this machine offers a sound device: the row without display and sound is not tried" >&2
  fi
}
mkdir -m 700 "$work/runtime"
player_env_before=("${player_env[@]}")
tried=
while IFS='|' read -r display sound words; do
  case=$display/$sound
  given=(XDG_RUNTIME_DIR="$work/runtime")
  [ "$display" = - ] || given+=(DISPLAY="$display")
  [ "$sound" = server ] || player_env=()
  started_at=$(date +%s%N)
  run_as_player HOME="$work/home" "${given[@]}" timeout 60 "$launcher"
  took_ms=$((($(date +%s%N) - started_at) / 1000000))
  player_env=("${player_env_before[@]}")
  [ "$status" -eq 255 ] || fail "no display ($case): status $status: $(cat "$work/err")"
  one_line "no display ($case)" "$words"
  note "no display ($case) -> 255 in $took_ms ms: $(cat "$work/err")"
  tried=yes
done < <(no_display_rows)
[ -z "$tried" ] || ok "the real game without a display, no driver named: status 255 and one line, where it ran unseen before"

# No audio device at all, no sound driver named: the game starts once, with
# SDL's silent driver, and nothing of ALSA's reaches the terminal, only the
# launcher's one line, after the game. Counted through a wrapper.
if found=$(no_sound_device_here); then
  # shellcheck disable=SC2016  # a script of its own expansions
  printf '#!/bin/sh\necho run >>"$RECORD"\nexec "%s" "$@"\n' "$real_game" >"$prefix/games/talven-bin"
  rm -rf "$saves"
  player_env=()
  run_as_player HOME="$work/home" SDL_VIDEODRIVER=dummy LD_PRELOAD="$shim" TALVEN_PRESSES=3:10,10:11,14:2,16:10 "$launcher"
  player_env=("${player_env_before[@]}")
  [ "$status" -eq 0 ] || fail "the real game, no audio device at all: status $status: $(cat "$work/err")"
  [ "$(runs)" -eq 1 ] || fail "the real game, no audio device at all: started $(runs) times"
  one_line "the real game, no audio device at all" "played without sound"
  [ "$(stat -c %s "$saves/autosave.tvn" 2>/dev/null)" = 64 ] || fail "no 64-byte autosave: $(ls -la "$saves" 2>&1)"
  cp "$real_game" "$prefix/games/talven-bin"
  ok "the real game, no audio device at all: started once, silently, with one line and a 64-byte autosave"
else
  note "this machine offers a sound device ($found): the real game without any is not tried"
fi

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
