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
# one, as the collection's PortMaster-GUI (commit aa5e541, 2026-07-21) lays
# it out: control.txt (write_control) names the device, the collection's
# folder ($controlfolder), the ports' folder ($directory, without its
# leading slash, as firmwares give it), the pad-to-keys helper with the
# firmware's sudo and kill mode (ESUDO, ESUDOKILL), defines get_controls,
# which fills in the pad's SDL game-controller mapping, and reads funcs.txt
# from $controlfolder. funcs.txt defines the pm_* helpers as the real one
# does, but for what they record in the control folder: pm_message shows its
# message with $controlfolder/pugwash (which writes it into messages beside
# it), pm_finish ends every pad-to-keys helper with $ESUDO pkill -9 -f.
# mod_<firmware>.txt, the firmware's fixes, exports a mark; muOS's also
# writes the name of the port's program into the firmware's
# foreground_process file (here in the control folder).
make_stand_in_control() {
  control=$scratch/xdg/PortMaster
  record=$scratch/record
  mapping="03000000de1a0000c0fe000001000000,Stand-in pad,a:b1,b:b0,x:b3,y:b2,back:b8,start:b9,\
leftshoulder:b4,rightshoulder:b5,dpup:b12,dpdown:b13,dpleft:b14,dpright:b15,platform:Linux,"
  mkdir -p "$control" "$scratch/home" "$scratch/cwd"
  echo 'export STAND_IN_MOD=sourced' >"$control/mod_StandInFirmware.txt"
  cat >"$control/mod_muOS.txt" <<'MOD'
export STAND_IN_MOD=sourced
pm_platform_helper() {
  printf '%s\n' "$*" >>"$controlfolder/platform"
  printf '%s' "$(basename "$1")" >"$controlfolder/foreground_process"
}
MOD
  cat >"$control/funcs.txt" <<'FUNCS'
pm_message() {
  echo "$1"
  "$controlfolder/pugwash" "$1"
}
pm_platform_helper() {
  printf '%s\n' "$*" >>"$controlfolder/platform"
}
pm_finish() {
  $ESUDO pkill -9 -f gptokeyb
  $ESUDO pkill -9 -f gptokeyb2
  echo finished >>"$controlfolder/finished"
}
FUNCS
  cat >"$control/pugwash" <<'PUGWASH'
#!/bin/sh
printf '%s\n' "$1" >>"$(dirname "$0")/messages"
PUGWASH
  chmod 755 "$control/pugwash"
  cp scripts/lib/stand_ins/gptokeyb "$control/gptokeyb"
  make_device_tools
}

# The device's own tools, first on the launcher's PATH (launch): its sudo
# (scripts/lib/stand_ins/sudo.py) and procps-ng's pkill and pgrep, which here
# see only the device's processes: those of the session of the launcher
# (launch and start_detached start each in a session of its own; the tools
# refuse to work in a session that the check did not start). pkill records
# what it signalled in $control/kills.log.
make_device_tools() {
  local bin=$scratch/device-bin tool
  mkdir -p "$bin"
  cp scripts/lib/stand_ins/sudo.py "$bin/sudo"
  for tool in pkill pgrep; do
    cat >"$bin/$tool" <<TOOL
#!/bin/sh
session=\$(ps -o sid= -p \$\$ | tr -d ' ')
if ! tr '\\0' '\\n' 2>/dev/null <"/proc/\$session/environ" | grep -qxF "RECORD=$record"; then
  echo "$tool: this stand-in device's $tool works only in a session its check started" >&2
  exit 3
fi
TOOL
  done
  echo "exec /usr/bin/pkill -e -s \"\$session\" \"\$@\" >>\"$control/kills.log\"" >>"$bin/pkill"
  echo "exec /usr/bin/pgrep -s \"\$session\" \"\$@\"" >>"$bin/pgrep"
  chmod 755 "$bin/pkill" "$bin/pgrep"
}

# write_control WIDTH HEIGHT [ARCH [KILL_MODE [DIRECTORY [FIRMWARE]]]]
write_control() {
  local width=$1 height=$2 arch=${3:-aarch64} kill_mode=${4:--1} directory=${5:-${scratch#/}/unpacked}
  local firmware=${6:-StandInFirmware} sudo=''
  # As control.txt does where sudo works.
  [ "$kill_mode" != -sudokill ] || sudo="sudo --preserve-env=SDL_GAMECONTROLLERCONFIG_FILE,DEVICE,param_device,HOTKEY,\
ANALOGSTICKS,SDL_KMSDRM_ORIENTATION,SDL_KMSDRM_ROTATION"
  rm -f "$control/gptokeyb.log" "$control/gptokeyb.pid" "$control/messages" "$control/platform" \
    "$control/finished" "$control/kills.log" "$control/foreground_process"
  cat >"$control/control.txt" <<CONTROL
# Stand-in control file: a ${width}x${height} $arch device.
export controlfolder="$control"
export directory="$directory"
DEVICE_ARCH=$arch
CFW_NAME=$firmware
DISPLAY_WIDTH=$width
DISPLAY_HEIGHT=$height
export ESUDO="$sudo"
export ESUDOKILL="$kill_mode"
export GPTOKEYB="\$ESUDO \$controlfolder/gptokeyb \$ESUDOKILL"
get_controls() {
  sdl_controllerconfig="$mapping"
}
source "\$controlfolder/funcs.txt"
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
# it, from an empty folder, in a session of its own (the stand-in device's
# processes), with the device's tools first on PATH; sets $status. A
# refusal's message stays on the screen for no time here. The launcher is
# ended after $launch_bound seconds (300 by default), a bound against a hang,
# and started through the command in launch_in where one is set.
player_path=/usr/local/bin:/usr/bin:/bin
launch() {
  local launcher=$1
  shift
  status=0
  rm -f "$record"
  player_command
  (cd "$scratch/cwd" && exec setsid -w "${launch_in[@]}" "${player[@]}" TALVEN_MESSAGE_SECONDS=0 \
    "$@" timeout --kill-after=10 "${launch_bound:-300}" "$launcher") >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?
}
# player_command: sets player, the command that gives a launcher the player's
# environment on the stand-in device, and nothing else: the device's tools
# first on PATH, the check's own home, data and temporary folders, and
# RECORD.
player_command() {
  mkdir -p "$scratch/tmp"
  player=(env -i PATH="$scratch/device-bin:$player_path" HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg"
    TMPDIR="$scratch/tmp" RECORD="$record")
}
launch_in=()

# mounts_in_private FOLDER SETUP: sets launch_in to a command that runs the
# launcher in a mount namespace of its own, after the sh command SETUP has
# changed what is mounted on FOLDER ($1 in SETUP) there: a read-only bind or
# a small file system bind root too. False where no such namespace can be
# made here.
mounts_in_private() {
  local way
  for way in "unshare --user --map-root-user --mount" "unshare --mount"; do
    # shellcheck disable=SC2086
    if $way true 2>/dev/null; then
      # shellcheck disable=SC2206
      launch_in=($way sh -c "$2"' && shift && exec "$@"' sh "$1")
      return 0
    fi
  done
  return 1
}
# SETUP commands for mounts_in_private: the folder read-only, or a small
# file system in its place, with a copy of what it held and 8 KiB free.
# shellcheck disable=SC2016 # the mount commands' own $1
read_only='mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"'
# shellcheck disable=SC2016
full_card='mkdir -p "$1.kept" && cp -a "$1/." "$1.kept/" &&
  mount -t tmpfs -o size=$(($(du -sk "$1.kept" | cut -f1) + 128))k tmpfs "$1" &&
  cp -a "$1.kept/." "$1/" && free=$(df -Pk "$1" | awk "NR == 2 { print \$4 }") &&
  dd if=/dev/zero of="$1/filler" bs=1024 count=$((free - 8)) status=none'

recorded() { grep -Fx -- "$1" "$record" >/dev/null || fail "$2: expected $1, recorded: $(tr '\n' ' ' <"$record")"; }
quiet() {
  if [ -s "$scratch/out" ] || [ -s "$scratch/err" ]; then
    fail "$1 printed outside log.txt: $(cat "$scratch/out" "$scratch/err")"
  fi
  [ -z "$(ls -A "$scratch/cwd")" ] || fail "$1 wrote into the folder it was started from: $(ls -A "$scratch/cwd")"
}
# hotkey_target_ended WHAT: the pad-to-keys helper ended the exit hotkey's
# stand-in process, by pkill (today's routine) or by its older routine.
hotkey_target_ended() {
  grep -q '^talven.hotkey killed (pid [0-9]*)$' "$control/kills.log" 2>/dev/null ||
    grep -q "^\(killall\|kill -9\) talven.hotkey: [0-9]" "$control/gptokeyb.log" ||
    fail "$1: the helper found nothing to end: $(cat "$control/gptokeyb.log" "$control/kills.log" 2>&1)"
}
# hotkey_kills: what the helper's routine signalled, in one line.
hotkey_kills() {
  {
    grep '^kill' "$control/gptokeyb.log"
    grep -v '^gptokeyb' "$control/kills.log" 2>/dev/null
  } | tr '\n' ';'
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
