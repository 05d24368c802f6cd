#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The port for arm64 handhelds (scripts/handheld_port.sh), checked here:
#  - the zip: its layout, the licences of all it brings, and the ELF files in
#    it (aarch64, the loader, every library they need either in the zip or
#    one that every device has, libs.aarch64/ holding only the SDL 1.2
#    compatibility library and the WAV-only SDL_mixer, no GLIBC_ version above
#    port.json's min_glibc, which is worked out again here);
#  - port.json, gameinfo.xml, the screenshot and the submission folder
#    ports/talven/ against the collection's format and its release script's
#    rules (scripts/lib/check_port_folder.py), which also refuses a table of
#    broken copies;
#  - the launcher Talven.sh from the unpacked zip, with stand-in control
#    folders of our own (control.txt, mod_<firmware>.txt, pm_message,
#    pm_platform_helper, pm_finish and a stand-in pad-to-keys helper that
#    ends the program it is given on Select+Start as the real one does: TERM
#    by process name for -1, kill -9 by program name for -sudokill) and a
#    stand-in game that records how it was started: the scale for several
#    screens, the pad mapping, the saves' folder, the game folder of the
#    collection's layout and the script's own, refusals with one line in
#    log.txt and one pm_message, the silent restart without an audio device,
#    the exit hotkey in both kill modes (the game gets a TERM, the launcher
#    ends with status 0 and leaves nothing running), and that ending the
#    launcher ends the game;
#  - the real game from the unpacked zip through the launcher under
#    qemu-aarch64, on stand-in devices with their SDL 2 and ALSA and nothing
#    else from the zip's libraries: Debian 11 (glibc 2.31, helper kill mode
#    -1), Debian 12 (glibc 2.36, kill mode -sudokill), the scripts and port
#    folders apart (Debian 11), each with a scripted session ended by
#    Select+Start (exit 0, a 64-byte autosave in the port folder) and one
#    ended from the menu; a device whose glibc is older than min_glibc (the
#    refusal reaches pm_message); without data/ (255, and log.txt says why);
#    and without an audio device (played silently).
# Exits 77 (SKIPPED) where the cross compiler is missing or qemu-aarch64
# cannot run programs here.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
out=${HANDHELD_BUILD_DIR:-$repo/build-handheld}
name=70-handheld
# shellcheck source=scripts/lib/cross.sh
source scripts/lib/cross.sh
# shellcheck source=scripts/lib/stand_in_game.sh
source scripts/lib/stand_in_game.sh

for tool in aarch64-linux-gnu-g++ aarch64-linux-gnu-gcc dpkg-source patchelf zip unzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is missing (scripts/setup.sh installs it)"
    exit 77
  fi
done

start=$SECONDS
HANDHELD_BUILD_DIR=$out scripts/handheld_port.sh
zip=$out/talven.zip
submission=$out/ports/talven
shim=$out/game/harness/libpress_shim.so
[ -f "$zip" ] || fail "no $zip"

scratch=$(mktemp -d)
trap 'end_detached_session; rm -rf "$scratch"' EXIT

# ------------------------------------------------------------------- the zip
unzip -q "$zip" -d "$scratch/unpacked"
port=$scratch/unpacked/talven
entries=$(zipinfo -1 "$zip" | LC_ALL=C sort)
unexpected=$(grep -v -x -e 'Talven.sh' -e 'talven/' -e 'talven/talven' -e 'talven/port.json' \
  -e 'talven/README.md' -e 'talven/screenshot.png' -e 'talven/gameinfo.xml' \
  -e 'talven/data/' -e 'talven/data/[^/]*\.\(bmp\|wav\)' -e 'talven/licenses/' -e 'talven/licenses/[^/]*\.txt' \
  -e 'talven/libs.aarch64/' -e 'talven/libs.aarch64/[^/]*\.so[.0-9]*' <<<"$entries" || true)
[ -z "$unexpected" ] || fail "unexpected entries in the zip: $unexpected"
for file in $(cd data && ls -- *.bmp *.wav); do
  cmp -s "data/$file" "$port/data/$file" || fail "talven/data/$file is not data/$file"
done
data_files=(data/*.bmp data/*.wav)
[ "$(find "$port/data" -type f | wc -l)" -eq "${#data_files[@]}" ] || fail "talven/data/ holds other files"
for program in Talven.sh talven/talven; do
  zipinfo "$zip" "$program" | grep -q '^-rwxr-xr-x' || fail "$program is not executable in the zip"
done
grep -q 'Controls' "$port/README.md" || fail "the README gives no controls"
grep -qi 'thanks' "$port/README.md" || fail "the README thanks nobody for the libraries"
zip_kib=$(du -k "$zip" | cut -f1)
[ "$(stat -c %s "$zip")" -le $((500 * 1024)) ] || fail "the zip is $zip_kib KiB, more than 500 KiB"
ok "the zip ($zip_kib KiB) holds Talven.sh and talven/ with the game, data/, libs.aarch64/, licenses/, port.json, gameinfo.xml, README.md, screenshot.png"

# libs.aarch64/ holds what the game loads and nothing else; each library it
# brings, and the libstdc++ linked into the game, comes with its licence.
libraries=$(cd "$port/libs.aarch64" && ls)
[ "$(tr '\n' ' ' <<<"$libraries")" = "libSDL-1.2.so.0 libSDL_mixer-1.2.so.0 " ] ||
  fail "libs.aarch64/ holds $(tr '\n' ' ' <<<"$libraries")instead of the SDL 1.2 compatibility library and SDL_mixer"
cmp -s LICENSE "$port/licenses/LICENSE.talven.txt" || fail "licenses/LICENSE.talven.txt is not the repository's LICENSE"
for library in $libraries libstdc++; do
  grep -qi 'copyright' "$port/licenses/$library.txt" 2>/dev/null || fail "licenses/$library.txt gives no copyright"
done
grep -q 'sdl12-compat' "$port/licenses/libSDL-1.2.so.0.txt" || fail "licenses/libSDL-1.2.so.0.txt is not sdl12-compat's"
grep -q 'SDL_mixer\|sdl-mixer' "$port/licenses/libSDL_mixer-1.2.so.0.txt" || fail "licenses/libSDL_mixer-1.2.so.0.txt is not SDL_mixer's"
mixer_needs=$(elf_needed "$port/libs.aarch64/libSDL_mixer-1.2.so.0" | tr '\n' ' ')
[ "$mixer_needs" = "libSDL-1.2.so.0 libc.so.6 " ] || fail "SDL_mixer needs $mixer_needs"
ok "libs.aarch64/: only the SDL 1.2 compatibility library and SDL_mixer (which needs only SDL and libc); licenses/ holds ours and theirs"

# The highest GLIBC_ version that the port's ELF files require, worked out
# here again, and what they need of one another.
all_versions=""
elf_count=0
while IFS= read -r -d '' file; do
  description=$(file -b "$file")
  case $description in
    *"ELF 64-bit LSB"*"ARM aarch64"*) ;;
    *) fail "${file#"$port/"} is not a 64-bit ARM ELF file: $description" ;;
  esac
  elf_count=$((elf_count + 1))
  all_versions+=$(elf_required_versions "$file")$'\n'
  for library in $(elf_needed "$file"); do
    [[ " ${handheld_device_libraries[*]} " == *" $library "* ]] || [ -f "$port/libs.aarch64/$library" ] ||
      fail "${file#"$port/"} needs $library, which is neither in libs.aarch64/ nor on every device"
  done
done < <(find "$port" -type f \( -path "$port/talven" -o -path "$port/libs.aarch64/*" \) -print0)
[ "$(find "$port" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | wc -l)" -eq "$elf_count" ] ||
  fail "the zip holds ELF files outside talven/talven and libs.aarch64/"
highest=$(highest_version GLIBC_ "$all_versions")
[ -n "$highest" ] || fail "the port's ELF files require no GLIBC_ version at all"
[ "$(elf_interpreter "$port/talven")" = /lib/ld-linux-aarch64.so.1 ] ||
  fail "the game asks for the loader $(elf_interpreter "$port/talven")"
compat_versions=$(elf_required_versions "$port/libs.aarch64/libSDL-1.2.so.0")
[ "$(highest_version GLIBC_ "$compat_versions")" = 2.17 ] ||
  fail "the SDL 1.2 compatibility library still requires: $compat_versions"
elf_needed "$port/libs.aarch64/libSDL-1.2.so.0" | grep -qx libdl.so.2 ||
  fail "the SDL 1.2 compatibility library does not name libdl.so.2, where glibc before 2.34 keeps dlopen"
grep -qx "talven_min_glibc=$highest" "$scratch/unpacked/Talven.sh" || fail "Talven.sh does not check for glibc $highest"
ok "$elf_count aarch64 ELF files, the game asks for /lib/ld-linux-aarch64.so.1, every library they need is in the zip or on every device, none requires more than glibc $highest"

# ---------------------------------------------- port.json and the submission
python3 scripts/lib/check_port_folder.py "$submission" "$zip" "$highest" | sed "s/^/$name: ok: /" ||
  fail "the port's metadata or the submission folder breaks the collection's rules"
cmp -s "$submission/Talven.sh" "$scratch/unpacked/Talven.sh" || fail "the submission's Talven.sh is not the zip's"
(cd "$submission/talven" && find . -type f | LC_ALL=C sort) >"$scratch/submitted"
(cd "$port" && find . -type f ! -name port.json ! -name README.md ! -name screenshot.png ! -name gameinfo.xml |
  LC_ALL=C sort) >"$scratch/zipped"
cmp -s "$scratch/submitted" "$scratch/zipped" || fail "the submission's talven/ differs from the zip's: $(diff "$scratch/zipped" "$scratch/submitted")"

# Broken copies that the checker must refuse, each with the reason it gives.
broken_cases=(
  "the game's version as version|'version'|info['version'] = '0.1.0'"
  "title outside attr|'title', which the installer drops|info['title'] = 'TALVEN'"
  "min_glibc not the files'|min_glibc is '2.99'|info['attr']['min_glibc'] = '2.99'"
  "runtime as a string|runtime|info['attr']['runtime'] = 'none'"
  "rtr as a string|rtr|info['attr']['rtr'] = 'true'"
  "no porter|lacks 'porter'|del info['attr']['porter']"
  "a genre the collection lacks|genres holds 'puzzles'|info['attr']['genres'] = ['puzzles']"
  "a name not the zip's|not the zip's name|info['name'] = 'Talven.zip'"
)
for case in "${broken_cases[@]}"; do
  IFS='|' read -r what reason change <<<"$case"
  rm -rf "$scratch/broken"
  cp -a "$submission" "$scratch/broken"
  python3 -c 'import json, sys
path = sys.argv[1]
info = json.load(open(path))
exec(sys.argv[2])
json.dump(info, open(path, "w"))' "$scratch/broken/port.json" "$change"
  mkdir -p "$scratch/broken-zip"
  cp "$zip" "$scratch/broken-zip/talven.zip"
  status=0
  python3 scripts/lib/check_port_folder.py "$scratch/broken" "$scratch/broken-zip/talven.zip" "$highest" \
    >/dev/null 2>"$scratch/broken.err" || status=$?
  [ "$status" -eq 1 ] || fail "the checker passed port.json with $what"
  grep -qF -- "$reason" "$scratch/broken.err" || fail "$what: the checker said $(cat "$scratch/broken.err")"
done
# And the folder's own rules: a stray file, a screenshot of the wrong size,
# a gameinfo.xml for another launcher.
folder_cases=(
  "a stray file|does not know|touch \"\$1/notes.txt\""
  "a 320x240 screenshot|not 640x480|printf '\\000\\000\\001\\100\\000\\000\\000\\360' | dd of=\"\$1/screenshot.png\" bs=1 seek=16 conv=notrunc status=none"
  "a 640x480 screenshot of smooth pixels|not crisp pixels|python3 -c 'import struct, sys, zlib; rows = b\"\".join(b\"\\0\" + bytes((x * 7 + y // 2) % 256 for x in range(640 * 3)) for y in range(480)); chunk = lambda kind, body: struct.pack(\">I\", len(body)) + kind + body + struct.pack(\">I\", zlib.crc32(kind + body)); open(sys.argv[1], \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", struct.pack(\">IIBBBBB\", 640, 480, 8, 2, 0, 0, 0)) + chunk(b\"IDAT\", zlib.compress(rows)) + chunk(b\"IEND\", b\"\"))' \"\$1/screenshot.png\""
  "gameinfo.xml for another launcher|gameinfo.xml's path|sed -i 's|./Talven.sh|./Other.sh|' \"\$1/gameinfo.xml\""
  "a script inside the port folder|script inside the port folder|touch \"\$1/talven/run.sh\""
)
for case in "${folder_cases[@]}"; do
  IFS='|' read -r what reason change <<<"$case"
  rm -rf "$scratch/broken"
  cp -a "$submission" "$scratch/broken"
  sh -c "$change" _ "$scratch/broken"
  status=0
  python3 scripts/lib/check_port_folder.py "$scratch/broken" "$scratch/broken-zip/talven.zip" "$highest" \
    >/dev/null 2>"$scratch/broken.err" || status=$?
  [ "$status" -eq 1 ] || fail "the checker passed a submission with $what"
  grep -qF -- "$reason" "$scratch/broken.err" || fail "$what: the checker said $(cat "$scratch/broken.err")"
done
ok "the checker refuses ${#broken_cases[@]} broken port.json files and ${#folder_cases[@]} broken submission folders, each for its reason"

# ------------------------------------------------- the launcher, stand-ins
# A stand-in control folder, written here from what the launcher expects of
# one: control.txt names the device, the ports' folder ($directory, without
# its leading slash, as firmwares give it), the pad-to-keys helper with its
# kill mode (ESUDOKILL) and defines get_controls, which fills in the pad's
# SDL game-controller mapping, and the pm_* helpers, which record what they
# were asked in the control folder; mod_StandInFirmware.txt, the firmware's
# fixes, exports a mark.
control=$scratch/xdg/PortMaster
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
  # check then finds it left running).
  kill -0 "$launcher" 2>/dev/null || sleep infinity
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
standin=$scratch/standin
mkdir -p "$standin"
cp -a "$scratch/unpacked/." "$standin/"
record=$scratch/record
write_stand_in_game "$standin/talven/talven" SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_SCALE_METHOD \
  SDL12COMPAT_USE_GAME_CONTROLLERS SDL_GAMECONTROLLERCONFIG TALVEN_PACING TALVEN_SEED LD_LIBRARY_PATH \
  SDL_AUDIODRIVER STAND_IN_MOD
log=$standin/talven/log.txt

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

for screen in 480x320:1 640x480:2 720x720:2 1280x720:3 320x240:1 300x200:1; do
  size=${screen%%:*} scale=${screen#*:}
  write_control "${size%x*}" "${size#*x}"
  launch "$standin/Talven.sh"
  [ "$status" -eq 0 ] || fail "$size: status $status: $(cat "$log")"
  quiet "the launcher on $size"
  recorded "SDL12COMPAT_WINDOW_SCALING=$scale" "the scale on a $size screen"
  recorded "SDL12COMPAT_SCALE_METHOD=nearest" "nearest scaling on $size"
  grep -q "scale $scale," "$log" || fail "log.txt does not give scale $scale: $(cat "$log")"
  echo "$name:   $size -> scale $scale"
done
write_control 640 480
launch "$standin/Talven.sh"
recorded "args=0" "the game takes no arguments"
recorded "pwd=$(cd "$standin/talven" && pwd -P)" "the game runs in its port folder, which holds the saves"
recorded "SDL12COMPAT_USE_GAME_CONTROLLERS=1" "game-controller mode"
recorded "SDL_GAMECONTROLLERCONFIG=$mapping" "the firmware's pad mapping"
recorded "TALVEN_PACING=efficient" "sparing pacing"
recorded "TALVEN_SEED=random" "a random start-up seed"
recorded "STAND_IN_MOD=sourced" "the firmware's fixes (mod_StandInFirmware.txt)"
recorded "SDL_AUDIODRIVER unset" "the audio driver is SDL's choice"
grep -q "^LD_LIBRARY_PATH=$standin/talven/libs.aarch64" "$record" || fail "libs.aarch64 is not first on LD_LIBRARY_PATH: $(grep LD_LIBRARY_PATH "$record")"
grep -q 'StandInFirmware' "$log" || fail "log.txt does not name the firmware: $(cat "$log")"
grep -qF "control folder $control," "$log" || fail "the launcher did not use the stand-in control folder: $(cat "$log")"
grep -qx "started: mode killall, target talven.hotkey, mapping none" "$control/gptokeyb.log" ||
  fail "the pad-to-keys helper was not started for the exit hotkey alone: $(cat "$control/gptokeyb.log" 2>&1)"
grep -qx "$(cd "$standin/talven" && pwd -P)/talven" "$control/platform" || fail "pm_platform_helper was not called for the game: $(cat "$control/platform" 2>&1)"
grep -qx finished "$control/finished" || fail "pm_finish was not called"
nothing_left "a session that ended in the game"
launch "$standin/Talven.sh" TALVEN_PACING=exact
recorded "TALVEN_PACING=exact" "the player's pacing"
ok "launcher: the largest whole scale with nearest scaling, game-controller mode with the firmware's mapping, the firmware's fixes, a random seed, the pad-to-keys helper for the exit hotkey alone, pm_platform_helper and pm_finish, runs in talven/ with libs.aarch64 first, logs only to log.txt"

# The scripts apart from the port folders: the launcher finds the game in
# /$directory/ports/talven, and writes its log there.
split=$scratch/split
mkdir -p "$split/scripts" "$split/roms/ports"
cp "$standin/Talven.sh" "$split/scripts/"
cp -a "$standin/talven" "$split/roms/ports/"
rm -f "$split/roms/ports/talven/log.txt"
write_control 640 480 aarch64 -1 "${split#/}/roms"
launch "$split/scripts/Talven.sh"
[ "$status" -eq 0 ] || fail "scripts apart from the port folders: status $status: $(cat "$split/roms/ports/talven/log.txt" 2>&1)"
quiet "the launcher apart from its port folder"
recorded "pwd=$(cd "$split/roms/ports/talven" && pwd -P)" "the game in /\$directory/ports/talven"
grep -q "game folder $(cd "$split/roms/ports/talven" && pwd -P):" "$split/roms/ports/talven/log.txt" ||
  fail "log.txt in /\$directory/ports/talven does not name its game folder: $(cat "$split/roms/ports/talven/log.txt" 2>&1)"
beside=$(find "$split/scripts" -mindepth 1 ! -name Talven.sh)
[ -z "$beside" ] || fail "the launcher wrote beside itself: $beside"
ok "launcher: with the scripts apart from the port folders, the game runs from /\$directory/ports/talven and logs there"

# Refusals: one line in log.txt, the same through pm_message where the
# control folder has it, status 1, and the game never starts.
refuse() {
  local words=$1 shown=$2
  shift 2
  launch "$@"
  [ "$status" -eq 1 ] || fail "expected a refusal ($words), got status $status: $(cat "$log")"
  [ "$(wc -l <"$log")" -eq 1 ] || fail "not one line in log.txt ($words): $(cat "$log")"
  grep -q "$words" "$log" || fail "log.txt does not say '$words': $(cat "$log")"
  [ ! -e "$record" ] || fail "the game started although the launcher refused ($words)"
  quiet "a refusing launcher"
  if [ "$shown" = shown ]; then
    if [ "$(wc -l <"$control/messages")" -ne 1 ] || ! grep -q "$words" "$control/messages"; then
      fail "pm_message did not show '$words': $(cat "$control/messages" 2>&1)"
    fi
    [ ! -e "$control/gptokeyb.log" ] || fail "the pad-to-keys helper was started although the launcher refused"
  fi
  echo "$name:   refused: $(cat "$log")${shown:+ (on screen: $(cat "$control/messages" 2>/dev/null || echo -))}"
}
write_control 640 480 armhf
refuse "for aarch64 devices" shown "$standin/Talven.sh"
write_control 640 480
mkdir -p "$scratch/old-glibc"
printf '#!/bin/sh\necho "glibc 2.24"\n' >"$scratch/old-glibc/getconf"
chmod 755 "$scratch/old-glibc/getconf"
player_path="$scratch/old-glibc:/usr/local/bin:/usr/bin:/bin" refuse "needs glibc $highest or newer" shown "$standin/Talven.sh"
refuse "no control folder" "" "$standin/Talven.sh" XDG_DATA_HOME="$scratch/elsewhere"
ok "launcher: refuses another architecture and an older glibc than min_glibc (on screen too) and a missing control folder, with one line in log.txt"

launch "$standin/Talven.sh" STAND_IN_STATUS=252 STAND_IN_SILENT_STATUS=0
[ "$status" -eq 0 ] || fail "without an audio device: status $status: $(cat "$log")"
[ "$(grep -c '^run$' "$record")" -eq 2 ] || fail "the game was not started again: $(cat "$record")"
[ "$(grep -cx 'SDL_AUDIODRIVER=dummy' "$record")" -eq 1 ] || fail "the second start is not silent: $(cat "$record")"
grep -q 'plays without sound' "$log" || fail "log.txt does not say the game plays without sound: $(cat "$log")"
ok "launcher: a game without an audio device (status 252) is started again silently, and log.txt says so"

# The exit hotkey, in both kill modes: the helper ends the stand-in process
# it was given, and the game gets the TERM that saves a game in progress
# (never the helper's KILL); the launcher ends with the game's status 0.
for kill_mode in -1 -sudokill; do
  write_control 640 480 aarch64 "$kill_mode"
  rm -f "$record" "$record.started"
  start_detached env -i PATH="$player_path" HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg" \
    RECORD="$record" STAND_IN_WAIT=1 STAND_IN_HOTKEY_WHEN="$record.started" "$standin/Talven.sh"
  end_detached 120 2>/dev/null || fail "$kill_mode: the launcher runs on after Select+Start: $(cat "$log")"
  [ "$detached_status" -eq 0 ] || fail "$kill_mode: the launcher ended with status $detached_status after Select+Start: $(cat "$log")"
  recorded "got TERM" "the game after Select+Start ($kill_mode)"
  grep -qx "Select+Start" "$control/gptokeyb.log" || fail "$kill_mode: the helper saw no Select+Start: $(cat "$control/gptokeyb.log")"
  grep -q "^\(killall\|kill -9\) talven.hotkey: [0-9]" "$control/gptokeyb.log" ||
    fail "$kill_mode: the helper found nothing to end: $(cat "$control/gptokeyb.log")"
  grep -q 'exit hotkey was pressed' "$log" || fail "$kill_mode: log.txt does not tell of the exit hotkey: $(cat "$log")"
  nothing_left "the exit hotkey ($kill_mode)"
  echo "$name:   Select+Start ($kill_mode): $(grep -m 1 '^kill' "$control/gptokeyb.log") -> the game got TERM, status 0"
done
ok "launcher: Select+Start with either kill mode asks the game to quit with a TERM, ends with status 0 and leaves nothing running"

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
  start_detached env -i PATH="$player_path" HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg" \
    RECORD="$record" STAND_IN_WAIT=1 "$standin/Talven.sh"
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

# ------------------------------------------------------ the real game, qemu
if ! emulation_works qemu-aarch64 aarch64-linux-gnu-gcc "$scratch"; then
  echo "SKIPPED: the port was built and its launcher checked, but qemu-aarch64 cannot run the game here"
  exit 77
fi

# Stand-in devices: a C library, libstdc++ and libgcc_s, SDL 2, ALSA and udev (with
# what Debian's SDL 2 needs), of Debian 11 (glibc 2.31, older than 2.34, where
# dlopen still lives in libdl.so.2) and of Debian 12 (glibc 2.36). Kept for
# later runs.
device_packages=(libc6 libstdc++6 libgcc-s1 libsdl2-2.0-0 libasound2 libudev1)
make_device() {
  local release=$1 suite=$2 root=$out/devices/$1 apt=$out/devices/apt-$1
  local recipe="1 $suite ${device_packages[*]}"
  if recipe_is_current "$root.recipe" "$recipe" && [ -d "$root" ] && [ -f "$root.glibc" ]; then
    return
  fi
  rm -rf "$root" "$root.new" "$root.recipe" "$root.glibc" "$apt"
  apt_setup "$apt" arm64 "$(debian_sources "$suite")"
  apt_update "$apt" "$release arm64"
  apt_fetch_with_dependencies "$apt" "${device_packages[@]}"
  local debs
  mapfile -t debs < <(apt_closure_files "$apt" "${device_packages[@]}")
  unpack_debs "$root.new" "${debs[@]}"
  # The device's glibc, as its getconf would give it.
  local libc=("$apt"/cache/archives/libc6_*.deb)
  dpkg-deb -f "${libc[0]}" Version | sed 's/-.*//' >"$root.new.glibc"
  mv "$root.new" "$root"
  mv "$root.new.glibc" "$root.glibc"
  echo "$recipe" >"$root.recipe"
  ok "stand-in $release device from ${#debs[@]} packages ($(du -sh "$root" | cut -f1))"
}
make_device debian11 bullseye
make_device debian12 bookworm

# The unpacked zip, whose game runs under qemu-aarch64 on a stand-in device
# ($DEVICE_ROOT) as the device's kernel would run it, with the launcher's
# LD_LIBRARY_PATH and, for the scripted sessions, the press shim; every
# symbol is bound at start-up, so anything missing shows at once.
real=$scratch/real
unpack_real() {
  rm -rf "$real"
  unzip -q "$zip" -d "$real"
  mv "$real/talven/talven" "$real/talven/talven.aarch64"
  cat >"$real/talven/talven" <<'RUN'
#!/bin/sh
exec env -u LD_LIBRARY_PATH qemu-aarch64 -L "$DEVICE_ROOT" -E LD_LIBRARY_PATH="$LD_LIBRARY_PATH" -E LD_BIND_NOW=1 \
  ${PRESS_SHIM:+-E LD_PRELOAD="$PRESS_SHIM"} "$(dirname "$0")/talven.aarch64"
RUN
  chmod 755 "$real/talven/talven"
}
real_log=$real/talven/log.txt

# The harness's press shim is linked with this compiler's static libstdc++,
# which names two things that glibc gained after 2.31: __libc_single_threaded
# (2.32, read by libstdc++'s atomic counts) and arc4random (2.36, for its
# random device, which the shim never uses). On an older stand-in device a
# stub preloaded before the shim provides them: "not known to be single-
# threaded", the safe answer, and an arc4random that traps if ever called.
# The game itself is a program, whose link would fail on either name.
cat >"$scratch/later_glibc_names.c" <<'STUB'
char __libc_single_threaded = 0;
unsigned int arc4random(void) { __builtin_trap(); }
STUB
aarch64-linux-gnu-gcc -shared -fPIC -nostdlib -O2 -o "$scratch/later_glibc_names.so" "$scratch/later_glibc_names.c"
press_shim_for() {
  if version_at_most 2.36 "$(cat "$out/devices/$1.glibc")"; then
    echo "$shim"
  else
    echo "$scratch/later_glibc_names.so:$shim"
  fi
}
PRESSES=3:10,10:11,14:2,16:10
# The device's getconf, which tells the launcher the device's glibc.
device_getconf() {
  mkdir -p "$scratch/getconf-$1"
  printf '#!/bin/sh\necho "glibc %s"\n' "$(cat "$out/devices/$1.glibc")" >"$scratch/getconf-$1/getconf"
  chmod 755 "$scratch/getconf-$1/getconf"
  player_path="$scratch/getconf-$1:/usr/local/bin:/usr/bin:/bin"
}
# A session ended by Select+Start: a new game, then Select, which the game
# reads from the pad itself and leaves the game with (saving it), and Start,
# on which the helper ends its stand-in process (it is pressed once the
# autosave is there); the launcher then asks the game, in its title menu, to
# quit. HOTKEY_PRESSES leaves the game with Select and presses Start.
HOTKEY_PRESSES=3:10,10:9,11:8
# play_on DESCRIPTION DEVICE LAUNCHER GAME_FOLDER PRESSES [VARIABLE=VALUE...]:
# a scripted session of the real game on a stand-in device; sets $status.
play_on() {
  local what=$1 release=$2 launcher=$3 folder=$4 presses=$5
  shift 5
  device_getconf "$release"
  launch "$launcher" DEVICE_ROOT="$out/devices/$release" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    PRESS_SHIM="$(press_shim_for "$release")" TALVEN_PRESSES="$presses" "$@"
  [ "$status" -eq 0 ] || fail "$what: the scripted session ended with status $status: $(cat "$folder/log.txt")"
  quiet "the real game ($what)"
  [ "$(stat -c %s "$folder/autosave.tvn" 2>/dev/null)" = 64 ] ||
    fail "$what: no 64-byte autosave in the port folder: $(ls -la "$folder")"
  grep -q 'scale 2,' "$folder/log.txt" || fail "$what: log.txt: $(cat "$folder/log.txt")"
}
# hotkey_on DESCRIPTION DEVICE KILL_MODE LAUNCHER GAME_FOLDER [DIRECTORY]:
# play_on, ended with Select+Start.
hotkey_on() {
  local what=$1 release=$2 kill_mode=$3 launcher=$4 folder=$5 directory=${6:-}
  write_control 640 480 aarch64 "$kill_mode" ${directory:+"$directory"}
  play_on "$what" "$release" "$launcher" "$folder" "$HOTKEY_PRESSES" STAND_IN_HOTKEY_WHEN="$folder/autosave.tvn"
  grep -q 'exit hotkey was pressed' "$folder/log.txt" || fail "$what: the exit hotkey did not end the game: $(cat "$folder/log.txt")"
  grep -q "^\(killall\|kill -9\) talven.hotkey: [0-9]" "$control/gptokeyb.log" ||
    fail "$what: the helper found nothing to end: $(cat "$control/gptokeyb.log")"
  nothing_left "$what"
  echo "$name:   $what: $(grep -m 1 '^kill' "$control/gptokeyb.log"); $(tail -n 1 "$folder/log.txt")"
  ok "under qemu-aarch64, $what: Select+Start ended the game saved (64-byte autosave) with status 0"
}
for release in debian11 debian12; do
  kill_mode=-1
  [ "$release" = debian11 ] || kill_mode=-sudokill
  write_control 640 480 aarch64 "$kill_mode"
  unpack_real
  # SDL's disk audio driver writes what the mixer plays into a file: the
  # menu's and the game's sound effects must be in it.
  play_on "$release" "$release" "$real/Talven.sh" "$real/talven" "$PRESSES" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$scratch/sound-$release.raw" SDL_DISKAUDIODELAY=0
  sound_bytes=$(tr -d '\000' <"$scratch/sound-$release.raw" | wc -c)
  [ "$sound_bytes" -gt 1000 ] ||
    fail "$release: the mixer played nothing ($sound_bytes bytes of $(stat -c %s "$scratch/sound-$release.raw") not silent)"
  echo "$name:   $release: $(head -n 1 "$real_log")"
  ok "under qemu-aarch64 on the stand-in $release device: new game, leave, quit: exit 0, a 64-byte autosave in talven/, and $sound_bytes bytes of sound"
  unpack_real
  hotkey_on "the $release device with kill mode $kill_mode" "$release" "$kill_mode" "$real/Talven.sh" "$real/talven"
done

# The scripts apart from the port folders, on Debian 11.
unpack_real
rm -rf "$split"
mkdir -p "$split/scripts" "$split/roms/ports"
mv "$real/Talven.sh" "$split/scripts/"
mv "$real/talven" "$split/roms/ports/"
hotkey_on "the scripts apart from the port folders" debian11 -1 "$split/scripts/Talven.sh" \
  "$split/roms/ports/talven" "${split#/}/roms"

# A device whose glibc is older than the port's min_glibc: the player is told
# on the screen, and the game is not started.
unpack_real
write_control 640 480
mkdir -p "$scratch/getconf-old"
printf '#!/bin/sh\necho "glibc 2.24"\n' >"$scratch/getconf-old/getconf"
chmod 755 "$scratch/getconf-old/getconf"
status=0
player_path="$scratch/getconf-old:/usr/local/bin:/usr/bin:/bin"
launch "$real/Talven.sh" DEVICE_ROOT="$out/devices/debian11" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
[ "$status" -eq 1 ] || fail "glibc 2.24: status $status instead of a refusal: $(cat "$real_log")"
grep -q "needs glibc $highest or newer, and this firmware has glibc 2.24" "$control/messages" ||
  fail "glibc 2.24: the player was not told: $(cat "$control/messages" 2>&1)"
if [ -e "$real/talven/autosave.tvn" ] || [ -e "$control/gptokeyb.log" ]; then
  fail "glibc 2.24: the game or the helper started"
fi
echo "$name:   glibc 2.24: on screen: $(cat "$control/messages")"
ok "under qemu-aarch64 with glibc 2.24, older than min_glibc $highest: status 1, and pm_message tells the player why"

write_control 640 480
root=$out/devices/debian11
device_getconf debian11
unpack_real
rm -r "$real/talven/data"
launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
[ "$status" -eq 255 ] || fail "without data/: status $status instead of 255: $(cat "$real_log")"
grep -q "pictures and sounds are missing" "$real_log" || fail "without data/, log.txt does not say why: $(cat "$real_log")"
echo "$name:   without data/: $(tail -n 2 "$real_log" | head -n 1)"
ok "under qemu-aarch64 without data/: status 255, and log.txt says why"

unpack_real
launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE=/nonexistent/talven-audio PRESS_SHIM="$(press_shim_for debian11)" TALVEN_PRESSES="$PRESSES"
[ "$status" -eq 0 ] || fail "without an audio device: status $status: $(cat "$real_log")"
grep -q 'plays without sound' "$real_log" || fail "without an audio device, log.txt: $(cat "$real_log")"
[ "$(stat -c %s "$real/talven/autosave.tvn" 2>/dev/null)" = 64 ] || fail "without an audio device: no 64-byte autosave"
ok "under qemu-aarch64 without an audio device: played silently (exit 0, a 64-byte autosave), and log.txt says so"

echo "$name: took $((SECONDS - start)) s"
