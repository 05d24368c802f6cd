# shellcheck shell=bash
# The stand-ins of the handheld checks for the firmware's side of a port:
# a control folder of the ports collection with its pad-to-keys helper
# (make_stand_in_control, write_control), a copy of the unpacked port whose
# game is the stand-in game (make_stand_in_port), and how a launcher is run
# and looked at (launch, recorded, quiet, nothing_left). Sourced by
# scripts/lib/handheld.sh, whose handheld_begin calls them.
# The checks read what these set (control, mapping, record, log, status) and
# set what they read (scratch, name).
# shellcheck disable=SC2034,SC2154

# A stand-in control folder, written here from what the launcher expects of
# one: control.txt names the device, the ports' folder ($directory, without
# its leading slash, as firmwares give it), the pad-to-keys helper with its
# kill mode (ESUDOKILL) and defines get_controls, which fills in the pad's
# SDL game-controller mapping, and the pm_* helpers, which record what they
# were asked in the control folder; mod_StandInFirmware.txt, the firmware's
# fixes, exports a mark.
make_stand_in_control() {
  control=$scratch/xdg/PortMaster
  record=$scratch/record
  mapping="03000000de1a0000c0fe000001000000,Stand-in pad,a:b1,b:b0,x:b3,y:b2,back:b8,start:b9,\
leftshoulder:b4,rightshoulder:b5,dpup:b12,dpdown:b13,dpleft:b14,dpright:b15,platform:Linux,"
  mkdir -p "$control" "$scratch/home" "$scratch/cwd"
  echo 'export STAND_IN_MOD=sourced' >"$control/mod_StandInFirmware.txt"

  # The stand-in pad-to-keys helper, from what the real one is documented to
  # do: "-1 NAME" (or "-k NAME") ends NAME on Select+Start as killall does (a
  # TERM for each process whose process name is NAME, a KILL 3 s later for
  # those still there), "-sudokill NAME" as kill -9 $(pidof NAME) does (a KILL
  # for each process whose program or first argument is named NAME); "-c FILE"
  # maps buttons to keys (recorded: this stand-in has no keyboard to send
  # keys to). Select+Start is pressed once the file $STAND_IN_HOTKEY_WHEN
  # exists. It records what it did in gptokeyb.log, and stops when its
  # launcher has gone, so that no check leaves it behind.
  cat >"$control/gptokeyb" <<HELPER
#!/bin/bash
log="$control/gptokeyb.log"
HELPER
  cat >>"$control/gptokeyb" <<'HELPER'
mode='' target='' config=''
while [ $# -gt 0 ]; do
  case $1 in
    -1 | 1 | -k) mode=killall target=$2; shift ;;
    -sudokill) mode=kill-9 target=$2; shift ;;
    -c) config=$2; shift ;;
  esac
  shift
done
echo $$ >"${log%.log}.pid"
echo "started: mode ${mode:-none}, target ${target:-none}, mapping ${config:-none}" >>"$log"
if [ -n "$config" ]; then
  grep -v '^#' "$config" | sed 's/^/mapping: /' >>"$log"
fi
[ -n "$mode" ] || exit 0
launcher=$PPID
while [ ! -e "${STAND_IN_HOTKEY_WHEN:-/nonexistent}" ]; do
  # Like the real helper it outlives a launcher that does not end it (the
  # check then finds it left running), in short sleeps: one ended with
  # KILL leaves no sleep of its own running on.
  if ! kill -0 "$launcher" 2>/dev/null; then
    while :; do sleep 0.2; done
  fi
  sleep 0.05
done
echo "Select+Start" >>"$log"
# Processes that have ended and wait to be reaped are left out, as the real
# helper's tools leave them; so are those that other checks run side by side
# started (only those started with this check's $RECORD count).
alive() {
  [ "$(sed 's/^.*) //' "$1/stat" 2>/dev/null | cut -c 1)" != Z ] &&
    tr '\0' '\n' <"$1/environ" 2>/dev/null | grep -qxF "RECORD=$RECORD"
}
by_process_name() {
  local entry
  for entry in /proc/[0-9]*; do
    if [ "$(cat "$entry/comm" 2>/dev/null)" = "$1" ] && alive "$entry"; then echo "${entry#/proc/}"; fi
  done
}
by_program() {
  local entry first program
  for entry in /proc/[0-9]*; do
    first=$(tr '\0' '\n' <"$entry/cmdline" 2>/dev/null | head -n 1)
    program=$(readlink "$entry/exe" 2>/dev/null)
    if { [ "${first##*/}" = "$1" ] || [ "${program##*/}" = "$1" ]; } && alive "$entry"; then echo "${entry#/proc/}"; fi
  done
}
if [ "$mode" = killall ]; then
  pids=$(by_process_name "$target" | tr '\n' ' ')
  echo "killall $target: ${pids:-nothing}" >>"$log"
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -TERM $pids 2>/dev/null
  for _ in $(seq 60); do
    [ -n "$(by_process_name "$target")" ] || break
    sleep 0.05
  done
  left=$(by_process_name "$target" | tr '\n' ' ')
  if [ -n "$left" ]; then
    echo "killall -9 $target: $left" >>"$log"
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null
  fi
else
  pids=$(by_program "$target" | tr '\n' ' ')
  echo "kill -9 $target: ${pids:-nothing}" >>"$log"
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
fi
exit 0
HELPER
  chmod 755 "$control/gptokeyb"
}

# write_control WIDTH HEIGHT [ARCH [KILL_MODE [DIRECTORY]]]
write_control() {
  local width=$1 height=$2 arch=${3:-aarch64} kill_mode=${4:--1} directory=${5:-${scratch#/}/unpacked}
  rm -f "$control/gptokeyb.log" "$control/gptokeyb.pid" "$control/messages" "$control/platform" "$control/finished"
  cat >"$control/control.txt" <<CONTROL
# Stand-in control file: a ${width}x${height} $arch device.
controlfolder="$control"
directory="$directory"
DEVICE_ARCH=$arch
CFW_NAME=StandInFirmware
DISPLAY_WIDTH=$width
DISPLAY_HEIGHT=$height
ESUDO=""
ESUDOKILL="$kill_mode"
GPTOKEYB="\$ESUDO \$controlfolder/gptokeyb \$ESUDOKILL"
get_controls() {
  sdl_controllerconfig="$mapping"
}
pm_message() {
  printf '%s\n' "\$*" >>"\$controlfolder/messages"
}
pm_platform_helper() {
  printf '%s\n' "\$*" >>"\$controlfolder/platform"
}
pm_finish() {
  kill -KILL "\$(cat "\$controlfolder/gptokeyb.pid" 2>/dev/null)" 2>/dev/null
  echo finished >>"\$controlfolder/finished"
}
CONTROL
}

# A copy of the unpacked zip whose game is the stand-in.
make_stand_in_port() {
  standin=$scratch/standin
  mkdir -p "$standin"
  cp -a "$scratch/unpacked/." "$standin/"
  write_stand_in_game "$standin/talven/talven" SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_SCALE_METHOD \
    SDL12COMPAT_USE_GAME_CONTROLLERS SDL_GAMECONTROLLERCONFIG TALVEN_PACING TALVEN_SEED LD_LIBRARY_PATH \
    SDL_AUDIODRIVER STAND_IN_MOD
  log=$standin/talven/log.txt

}

# Runs a launcher with only the environment given, as a firmware would start
# it, from an empty folder; sets $status. A refusal's message stays on the
# screen for no time here.
player_path=/usr/local/bin:/usr/bin:/bin
launch() {
  local launcher=$1
  shift
  status=0
  rm -f "$record"
  (cd "$scratch/cwd" && exec env -i PATH="$player_path" HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg" \
    RECORD="$record" TALVEN_MESSAGE_SECONDS=0 "$@" timeout --kill-after=10 300 "$launcher") \
    >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
}
recorded() { grep -Fx -- "$1" "$record" >/dev/null || fail "$2: expected $1, recorded: $(tr '\n' ' ' <"$record")"; }
quiet() {
  if [ -s "$scratch/out" ] || [ -s "$scratch/err" ]; then
    fail "$1 printed outside log.txt: $(cat "$scratch/out" "$scratch/err")"
  fi
  [ -z "$(ls -A "$scratch/cwd")" ] || fail "$1 wrote into the folder it was started from: $(ls -A "$scratch/cwd")"
}
# Nothing of the launcher's is left running: no exit-hotkey stand-in, no
# pad-to-keys helper.
nothing_left() {
  local helper
  helper=$(cat "$control/gptokeyb.pid" 2>/dev/null || true)
  if [ -n "$helper" ] && ! wait_until_gone "$helper" 10; then
    fail "$1: the pad-to-keys helper runs on"
  fi
  local entry found
  for _ in $(seq 200); do
    found=
    for entry in /proc/[0-9]*; do
      if [ "$(cat "$entry/comm" 2>/dev/null)" = talven.hotkey ] && running "${entry#/proc/}" &&
        tr '\0' '\n' <"$entry/environ" 2>/dev/null | grep -qxF "RECORD=$record"; then
        found=yes
      fi
    done
    [ -n "$found" ] || return 0
    sleep 0.05
  done
  fail "$1: the exit hotkey's stand-in process runs on"
}
