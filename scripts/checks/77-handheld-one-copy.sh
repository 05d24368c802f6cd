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
# running); with the stand-in game and with the real game under
# qemu-aarch64 on the Debian 11 stand-in device. A lock left by a copy that
# was killed outright does not stop the next start.
# Exits 77 (SKIPPED) where the cross compiler is missing or qemu-aarch64
# cannot run programs here.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin stand-ins

# two_copies WHAT LAUNCHER FIRST_RUNS FIRST_LOG [VARIABLE=VALUE...]: on one
# stand-in device (one session) starts LAUNCHER and, once the file
# FIRST_RUNS exists, starts it again; the second must end at once, say why
# (on screen too) and leave the first its log.txt FIRST_LOG, its pad-to-keys
# helper and FIRST_RUNS as it was; then Select+Start must end the first with status 0,
# leaving nothing running.
two_copies() {
  local what=$1 launcher=$2 first_runs=$3 first_log=$4
  shift 4
  rm -f "$record" "$record.started" "$scratch/press" "$scratch"/second.*
  player_command
  # shellcheck disable=SC2016
  start_detached "${player[@]}" STAND_IN_HOTKEY_WHEN="$scratch/press" TALVEN_MESSAGE_SECONDS=0 "$@" bash -c '
"$1" & first=$!
while [ ! -e "$3" ]; do sleep 0.05; done
cp "$3" "$2/second.before"
status=0
env -u STAND_IN_WAIT "$1" >"$2/second.out" 2>"$2/second.err" || status=$?
echo "$status" >"$2/second.status"
wait "$first"' device "$launcher" "$scratch" "$first_runs"
  wait_for_file "$scratch/second.status" 120 || fail "$what: the second start did not end: $(cat "$first_log")"
  [ "$(cat "$scratch/second.status")" = 1 ] ||
    fail "$what: the second start ended with status $(cat "$scratch/second.status"): $(cat "$scratch"/second.* "$first_log")"
  grep -q 'TALVEN is running already' "$scratch/second.err" ||
    fail "$what: the second start did not say why it ended: $(cat "$scratch"/second.*)"
  grep -q '^TALVEN is running already (process [0-9]*)' "$control/messages" 2>/dev/null ||
    fail "$what: the second start was not shown on screen: $(cat "$control/messages" 2>&1)"
  # The first copy's log.txt: its first line, and not yet an end.
  if ! grep -q '^Talven.sh: TALVEN on StandInFirmware' "$first_log" || grep -q "back to the firmware's menu" "$first_log"; then
    fail "$what: the first copy's log.txt is not its own: $(cat "$first_log")"
  fi
  running "$(cat "$control/gptokeyb.pid")" ||
    fail "$what: the first copy's pad-to-keys helper was ended: $(cat "$control/kills.log" 2>&1)"
  [ "$(grep -c '^started' "$control/gptokeyb.log")" = 1 ] || fail "$what: a second helper was started"
  cmp -s "$scratch/second.before" "$first_runs" || fail "$what: the second start changed $first_runs"
  touch "$scratch/press"
  end_detached 120 2>/dev/null || fail "$what: the first copy runs on after Select+Start: $(cat "$first_log")"
  [ "$detached_status" -eq 0 ] || fail "$what: the first copy ended with status $detached_status: $(cat "$first_log")"
  grep -q 'exit hotkey was pressed' "$first_log" || fail "$what: the first copy did not end by the hotkey: $(cat "$first_log")"
  nothing_left "the first copy ($what)"
  note "$what: second start: $(cat "$scratch/second.err"); the first ended by Select+Start with status 0"
}

for kill_mode in -1 -sudokill; do
  write_control 640 480 aarch64 "$kill_mode"
  two_copies "kill mode $kill_mode" "$standin/Talven.sh" "$record.started" "$log" STAND_IN_WAIT=1
  [ "$(runs)" = 1 ] || fail "kill mode $kill_mode: the game was started $(runs) times"
  recorded "got TERM" "the first copy's game after Select+Start (kill mode $kill_mode)"
done
ok "a second start while one runs says so (on screen too), ends with status 1 and leaves the first its log, its helper and its game"

# A lock left behind by a launcher killed outright: its process is gone.
echo 999999999 >"$scratch/tmp/talven.lock"
launch "$standin/Talven.sh"
[ "$status" -eq 0 ] || fail "after a stale lock: status $status: $(cat "$log" "$scratch/err")"
recorded run "the game after a stale lock"
[ ! -e "$scratch/tmp/talven.lock" ] || fail "the launcher left its lock behind: $(cat "$scratch/tmp/talven.lock")"
ok "a lock left by a copy that was killed outright does not stop the next start, and a launcher takes its own lock away"

# The real game under qemu-aarch64 on the Debian 11 stand-in device: the
# first copy has left its game (saving it) and waits in the title menu when
# the second starts; its autosave is the same after the second has ended.
handheld_device_begin
unpack_real
write_control 640 480
device_getconf debian11
two_copies "the real game" "$real/Talven.sh" "$real/talven/autosave.tvn" "$real_log" DEVICE_ROOT="$out/devices/debian11" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy PRESS_SHIM="$(press_shim_for debian11)" TALVEN_PRESSES="$HOTKEY_PRESSES"
[ "$(stat -c %s "$real/talven/autosave.tvn")" = 64 ] || fail "the real game: the first copy's autosave: $(ls -l "$real/talven")"
ok "under qemu-aarch64: a second start while the game runs ends at once, and the first copy keeps its log, helper and 64-byte autosave"

echo "$name: took $((SECONDS - start)) s"
