#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# One copy of the port for arm64 handhelds at a time: the launcher Talven.sh
# from the unpacked zip, with the stand-in control folder and game of
# scripts/lib/handheld_control.sh, started a second time on the same
# stand-in device (the same session) while the first runs. The second says
# so, on the screen too, and ends with status 1 without starting the game;
# the first keeps its log.txt and its pad-to-keys helper (in either kill
# mode, whose pm_finish ends every helper), whose exit hotkey then ends it
# as usual (the game gets its TERM, status 0, nothing left
# running). A lock left by a copy that was killed outright does not stop the
# next start.
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin stand-ins

for kill_mode in -1 -sudokill; do
  write_control 640 480 aarch64 "$kill_mode"
  rm -f "$record" "$record.started" "$scratch/press" "$scratch"/second.*
  # The device: the first copy, then, once its game runs, the second.
  player_env
  # shellcheck disable=SC2016
  start_detached "${player[@]}" STAND_IN_WAIT=1 STAND_IN_HOTKEY_WHEN="$scratch/press" \
    TALVEN_MESSAGE_SECONDS=0 bash -c '
"$1" & first=$!
while [ ! -e "$RECORD.started" ]; do sleep 0.05; done
status=0
env -u STAND_IN_WAIT "$1" >"$2/second.out" 2>"$2/second.err" || status=$?
echo "$status" >"$2/second.status"
wait "$first"' device "$standin/Talven.sh" "$scratch"
  wait_for_file "$scratch/second.status" 60 || fail "$kill_mode: the second start did not end: $(cat "$log")"
  [ "$(cat "$scratch/second.status")" = 1 ] ||
    fail "$kill_mode: the second start ended with status $(cat "$scratch/second.status"): $(cat "$scratch"/second.* "$log")"
  grep -q 'TALVEN is running already' "$scratch/second.err" ||
    fail "$kill_mode: the second start did not say why it ended: $(cat "$scratch"/second.*)"
  grep -q '^TALVEN is running already (process [0-9]*)' "$control/messages" 2>/dev/null ||
    fail "$kill_mode: the second start was not shown on screen: $(cat "$control/messages" 2>&1)"
  [ "$(runs)" = 1 ] || fail "$kill_mode: the game was started $(runs) times"
  # The first copy's log.txt: its first line, and not yet an end.
  if ! grep -q '^Talven.sh: TALVEN on StandInFirmware' "$log" || grep -q "back to the firmware's menu" "$log"; then
    fail "$kill_mode: the first copy's log.txt is not its own: $(cat "$log")"
  fi
  helper=$(cat "$control/gptokeyb.pid")
  running "$helper" || fail "$kill_mode: the first copy's pad-to-keys helper was ended: $(cat "$control/kills.log" 2>&1)"
  [ "$(grep -c '^started' "$control/gptokeyb.log")" = 1 ] || fail "$kill_mode: a second helper was started"
  touch "$scratch/press"
  end_detached 120 2>/dev/null || fail "$kill_mode: the first copy runs on after Select+Start: $(cat "$log")"
  [ "$detached_status" -eq 0 ] || fail "$kill_mode: the first copy ended with status $detached_status: $(cat "$log")"
  recorded "got TERM" "the first copy's game after Select+Start ($kill_mode)"
  nothing_left "the first copy ($kill_mode)"
  note "kill mode $kill_mode: second start: $(cat "$scratch/second.err"); the first ended by Select+Start with status 0"
done
ok "a second start while one runs says so (on screen too), ends with status 1 and leaves the first its log, its helper and its game"

# A lock left behind by a launcher killed outright: its process is gone.
echo 999999999 >"$scratch/tmp/talven.lock"
launch "$standin/Talven.sh"
[ "$status" -eq 0 ] || fail "after a stale lock: status $status: $(cat "$log" "$scratch/err")"
recorded run "the game after a stale lock"
[ ! -e "$scratch/tmp/talven.lock" ] || fail "the launcher left its lock behind: $(cat "$scratch/tmp/talven.lock")"
ok "a lock left by a copy that was killed outright does not stop the next start, and a launcher takes its own lock away"

echo "$name: took $((SECONDS - start)) s"
