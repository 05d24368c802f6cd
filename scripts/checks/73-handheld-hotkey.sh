#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The launcher Talven.sh from the unpacked zip of the port for arm64
# handhelds, with the stand-in control folder and game of
# scripts/lib/handheld_control.sh: the exit hotkey with the stand-in
# pad-to-keys helper (scripts/lib/stand_ins/gptokeyb), which ends the program
# it is given on Select+Start as the collection's current one does (pkill -f,
# then pkill -9 -f 3 s later) and as older builds do (killall for -1,
# kill -9 $(pidof) for -sudokill), in both kill modes (-sudokill through the
# device's sudo): the game gets a TERM, the launcher ends with status 0 and
# leaves nothing running; and ending the launcher ends the game.
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin stand-ins

# The exit hotkey, with each kill routine of the pad-to-keys helper (today's,
# pkill -f and after 3 s pkill -9 -f, and the older builds' killall and
# kill -9 $(pidof)) in both kill modes (-sudokill through the firmware's
# sudo): the helper ends the stand-in process it was given, and the game gets
# the TERM that saves a game in progress (never the helper's KILL); the
# launcher ends with the game's status 0.
for row in "current -1" "current -sudokill" "old -1" "old -sudokill"; do
  read -r routine kill_mode <<<"$row"
  write_control 640 480 aarch64 "$kill_mode"
  rm -f "$record" "$record.started"
  player_command
  start_detached "${player[@]}" STAND_IN_WAIT=1 STAND_IN_HOTKEY_WHEN="$record.started" STAND_IN_KILL_ROUTINE="$routine" \
    "$standin/Talven.sh"
  end_detached 120 2>/dev/null ||
    fail "$row: the launcher runs on after Select+Start: $(cat "$log"); the helper signalled: $(hotkey_kills)"
  [ "$detached_status" -eq 0 ] || fail "$row: the launcher ended with status $detached_status after Select+Start: $(cat "$log")"
  recorded "got TERM" "the game after Select+Start ($row)"
  grep -qx "Select+Start" "$control/gptokeyb.log" || fail "$row: the helper saw no Select+Start: $(cat "$control/gptokeyb.log")"
  hotkey_target_ended "$row"
  grep -q 'exit hotkey was pressed' "$log" || fail "$row: log.txt does not tell of the exit hotkey: $(cat "$log")"
  nothing_left "the exit hotkey ($row)"
  echo "$name:   Select+Start ($row): $(hotkey_kills) -> the game got TERM, status 0"
done
ok "launcher: Select+Start with either kill routine in either kill mode asks the game to quit with a TERM, ends with status 0 and leaves nothing running"

# Ending the launcher ends the game: TERM is passed on as a request to quit,
# and where setpriv ties the game to the launcher even SIGKILL is.
write_control 640 480
signal_cases=(TERM)
if setpriv --pdeathsig TERM true 2>/dev/null; then
  signal_cases+=(KILL)
else
  echo "$name:   setpriv --pdeathsig does not work here: SIGKILL of the launcher not tried"
fi
for signal in "${signal_cases[@]}"; do
  rm -f "$record" "$record.started"
  player_command
  start_detached "${player[@]}" STAND_IN_WAIT=1 "$standin/Talven.sh"
  wait_for_file "$record.started" 60 || fail "the stand-in game did not start: $(cat "$log")"
  game_pid=$(cat "$record.started")
  kill -s "$signal" "$detached_pid"
  end_detached 60 2>/dev/null || fail "the launcher runs on after $signal"
  launcher_status=$detached_status
  wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "the game runs on after the launcher got $signal"; }
  recorded "got TERM" "the game after the launcher got $signal"
  [ "$launcher_status" -eq $((128 + $(kill -l "$signal"))) ] ||
    fail "the launcher did not end by $signal (status $launcher_status)"
  if [ "$signal" = KILL ]; then
    # A launcher killed outright runs nothing more: its pad-to-keys helper
    # (started through the firmware's sudo, which no death signal crosses)
    # runs on until the firmware ends it.
    kill -KILL "$(cat "$control/gptokeyb.pid")" 2>/dev/null || :
    echo "$name:   after SIGKILL of the launcher its pad-to-keys helper runs on, as nothing can end it"
  fi
  nothing_left "the launcher ended by $signal"
  echo "$name:   launcher got $signal -> the game got TERM and ended, the launcher ended by $signal"
done
ok "launcher: ending it ends the game"

echo "$name: took $((SECONDS - start)) s"
