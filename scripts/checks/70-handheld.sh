#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The port for arm64 handhelds (scripts/handheld_port.sh), checked here:
#  - the zip: its layout, port.json, and the ELF files in it (aarch64, the
#    loader, every library they need either in the zip or one that every
#    device has, no GLIBC_ version above port.json's min_glibc, which is
#    worked out again here);
#  - the launcher Talven.sh from the unpacked zip, with a stand-in control
#    folder of our own naming a 640x480 device and a stand-in game that
#    records how it was started: the scale for several screens, the pad
#    mapping, the saves' folder, refusals with one line in log.txt, the silent
#    restart without an audio device, and that ending the launcher ends the
#    game;
#  - the real game from the unpacked zip through the launcher under
#    qemu-aarch64 (where it runs here), on two stand-in devices: Debian 11's
#    glibc 2.31 and Debian 12's glibc 2.36, each with its SDL 2 and ALSA and
#    nothing else from the zip's libraries: a scripted session (exit 0, a
#    64-byte autosave in the port folder), without data/ (255, and log.txt
#    says why), and without an audio device (played silently).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
out=${HANDHELD_BUILD_DIR:-$repo/build-handheld}
name=70-handheld
# shellcheck source=scripts/lib/cross.sh
source scripts/lib/cross.sh
# shellcheck source=scripts/lib/stand_in_game.sh
source scripts/lib/stand_in_game.sh

start=$SECONDS
HANDHELD_BUILD_DIR=$out scripts/handheld_port.sh
zip=$out/talven.zip
shim=$out/game/harness/libpress_shim.so
[ -f "$zip" ] || fail "no $zip"

scratch=$(mktemp -d)
trap 'end_detached_session; rm -rf "$scratch"' EXIT

# ------------------------------------------------------------------- the zip
unzip -q "$zip" -d "$scratch/unpacked"
port=$scratch/unpacked/talven
entries=$(zipinfo -1 "$zip" | LC_ALL=C sort)
unexpected=$(grep -v -x -e 'Talven.sh' -e 'talven/' -e 'talven/talven' -e 'talven/port.json' \
  -e 'talven/README.md' -e 'talven/screenshot.png' -e 'talven/data/' -e 'talven/data/[^/]*\.\(bmp\|wav\)' \
  -e 'talven/libs.aarch64/' -e 'talven/libs.aarch64/[^/]*\.so[.0-9]*' <<<"$entries" || true)
[ -z "$unexpected" ] || fail "unexpected entries in the zip: $unexpected"
for file in $(cd data && ls -- *.bmp *.wav); do
  cmp -s "data/$file" "$port/data/$file" || fail "talven/data/$file is not data/$file"
done
[ "$(ls "$port/data" | wc -l)" -eq "$(cd data && ls -- *.bmp *.wav | wc -l)" ] || fail "talven/data/ holds other files"
for program in Talven.sh talven/talven; do
  zipinfo "$zip" "$program" | grep -q '^-rwxr-xr-x' || fail "$program is not executable in the zip"
done
grep -q 'PNG image data' <<<"$(file "$port/screenshot.png")" || fail "screenshot.png is no PNG picture"
grep -q 'Controls' "$port/README.md" || fail "the README gives no controls"
ok "the zip ($(du -k "$zip" | cut -f1) KiB) holds Talven.sh and talven/ with the game, data/, libs.aarch64/, port.json, README.md, screenshot.png"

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
done < <(find "$port" -type f \( -name talven -o -name '*.so*' \) -print0)
highest=$(highest_version GLIBC_ "$all_versions")
[ -n "$highest" ] || fail "the port's ELF files require no GLIBC_ version at all"
[ "$(elf_interpreter "$port/talven")" = /lib/ld-linux-aarch64.so.1 ] ||
  fail "the game asks for the loader $(elf_interpreter "$port/talven")"
compat_versions=$(elf_required_versions "$port/libs.aarch64/libSDL-1.2.so.0")
[ "$(highest_version GLIBC_ "$compat_versions")" = 2.17 ] ||
  fail "the SDL 1.2 compatibility library still requires: $compat_versions"
elf_needed "$port/libs.aarch64/libSDL-1.2.so.0" | grep -qx libdl.so.2 ||
  fail "the SDL 1.2 compatibility library does not name libdl.so.2, where glibc before 2.34 keeps dlopen"

json_field() {
  python3 -c 'import json, sys; value = json.load(open(sys.argv[1]))[sys.argv[2]]; print(json.dumps(value))' \
    "$port/port.json" "$1"
}
[ "$(json_field min_glibc)" = "\"$highest\"" ] || fail "port.json says min_glibc $(json_field min_glibc), the files need $highest"
[ "$(json_field arch)" = '["aarch64"]' ] || fail "port.json: arch $(json_field arch)"
[ "$(json_field title)" = '"TALVEN"' ] || fail "port.json: title $(json_field title)"
[ "$(json_field genres)" = '["puzzle"]' ] || fail "port.json: genres $(json_field genres)"
[ "$(json_field runtimes)" = '[]' ] || fail "port.json: runtimes $(json_field runtimes)"
grep -qx "talven_min_glibc=$highest" "$scratch/unpacked/Talven.sh" || fail "Talven.sh does not check for glibc $highest"
ok "$elf_count aarch64 ELF files, the game asks for /lib/ld-linux-aarch64.so.1, every library they need is in the zip or on every device, none requires more than glibc $highest = port.json's min_glibc"

# ------------------------------------------------- the launcher, stand-ins
# A stand-in control folder, written here from what the launcher expects of
# one: control.txt names the device and defines get_controls, which fills in
# the pad's SDL game-controller mapping; GPTOKEYB names the pad-to-keys helper
# (a stand-in that leaves a mark if it is ever started).
control=$scratch/xdg/PortMaster
mapping="03000000de1a0000c0fe000001000000,Stand-in pad,a:b1,b:b0,x:b3,y:b2,back:b8,start:b9,\
leftshoulder:b4,rightshoulder:b5,dpup:b12,dpdown:b13,dpleft:b14,dpright:b15,platform:Linux,"
mkdir -p "$control" "$scratch/home" "$scratch/cwd"
printf '#!/bin/sh\ntouch "%s/pad-to-keys-started"\n' "$scratch" >"$control/pad-to-keys"
chmod 755 "$control/pad-to-keys"
write_control() {
  local width=$1 height=$2 arch=${3:-aarch64}
  cat >"$control/control.txt" <<CONTROL
# Stand-in control file: a ${width}x${height} $arch device.
controlfolder="$control"
directory="$scratch/unpacked"
DEVICE_ARCH=$arch
CFW_NAME=StandInFirmware
DISPLAY_WIDTH=$width
DISPLAY_HEIGHT=$height
GPTOKEYB="$control/pad-to-keys"
get_controls() {
  sdl_controllerconfig="$mapping"
}
CONTROL
}

# A copy of the unpacked zip whose game is the stand-in.
standin=$scratch/standin
mkdir -p "$standin"
cp -a "$scratch/unpacked/." "$standin/"
record=$scratch/record
write_stand_in_game "$standin/talven/talven" SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_SCALE_METHOD \
  SDL12COMPAT_USE_GAME_CONTROLLERS SDL_GAMECONTROLLERCONFIG TALVEN_PACING LD_LIBRARY_PATH SDL_AUDIODRIVER
log=$standin/talven/log.txt

# Runs a launcher with only the environment given, as a firmware would start
# it, from an empty folder; sets $status.
player_path=/usr/local/bin:/usr/bin:/bin
launch() {
  local launcher=$1
  shift
  status=0
  rm -f "$record"
  (cd "$scratch/cwd" && exec env -i PATH="$player_path" HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg" \
    RECORD="$record" "$@" timeout --kill-after=10 300 "$launcher") >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?
}
recorded() { grep -Fx -- "$1" "$record" >/dev/null || fail "$2: expected $1, recorded: $(tr '\n' ' ' <"$record")"; }
quiet() {
  [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] || fail "$1 printed outside log.txt: $(cat "$scratch/out" "$scratch/err")"
  [ -z "$(ls -A "$scratch/cwd")" ] || fail "$1 wrote into the folder it was started from: $(ls -A "$scratch/cwd")"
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
recorded "SDL_AUDIODRIVER unset" "the audio driver is SDL's choice"
grep -q "^LD_LIBRARY_PATH=$standin/talven/libs.aarch64" "$record" || fail "libs.aarch64 is not first on LD_LIBRARY_PATH: $(grep LD_LIBRARY_PATH "$record")"
grep -q 'StandInFirmware' "$log" || fail "log.txt does not name the firmware: $(cat "$log")"
grep -qF "control folder $control:" "$log" || fail "the launcher did not use the stand-in control folder: $(cat "$log")"
[ ! -e "$scratch/pad-to-keys-started" ] || fail "the pad-to-keys helper was started"
launch "$standin/Talven.sh" TALVEN_PACING=exact
recorded "TALVEN_PACING=exact" "the player's pacing"
ok "launcher: the largest whole scale with nearest scaling, game-controller mode with the firmware's mapping, no pad-to-keys helper, runs in talven/ with libs.aarch64 first, logs only to log.txt"

# Refusals: one line in log.txt, status 1, and the game never starts.
refuse() {
  local words=$1
  shift
  launch "$@"
  [ "$status" -eq 1 ] || fail "expected a refusal ($words), got status $status: $(cat "$log")"
  [ "$(wc -l <"$log")" -eq 1 ] || fail "not one line in log.txt ($words): $(cat "$log")"
  grep -q "$words" "$log" || fail "log.txt does not say '$words': $(cat "$log")"
  [ ! -e "$record" ] || fail "the game started although the launcher refused ($words)"
  quiet "a refusing launcher"
  echo "$name:   refused: $(cat "$log")"
}
write_control 640 480 armhf
refuse "for aarch64 devices" "$standin/Talven.sh"
write_control 640 480
mkdir -p "$scratch/old-glibc"
printf '#!/bin/sh\necho "glibc 2.28"\n' >"$scratch/old-glibc/getconf"
chmod 755 "$scratch/old-glibc/getconf"
player_path="$scratch/old-glibc:/usr/local/bin:/usr/bin:/bin" refuse "needs glibc $highest or newer" "$standin/Talven.sh"
refuse "no control folder" "$standin/Talven.sh" XDG_DATA_HOME="$scratch/elsewhere"
ok "launcher: refuses another architecture, an older glibc than min_glibc and a missing control folder, with one line in log.txt"

launch "$standin/Talven.sh" STAND_IN_STATUS=252 STAND_IN_SILENT_STATUS=0
[ "$status" -eq 0 ] || fail "without an audio device: status $status: $(cat "$log")"
[ "$(grep -c '^run$' "$record")" -eq 2 ] || fail "the game was not started again: $(cat "$record")"
[ "$(grep -x 'SDL_AUDIODRIVER=dummy' "$record" | wc -l)" -eq 1 ] || fail "the second start is not silent: $(cat "$record")"
grep -q 'plays without sound' "$log" || fail "log.txt does not say the game plays without sound: $(cat "$log")"
ok "launcher: a game without an audio device (status 252) is started again silently, and log.txt says so"

# Ending the launcher ends the game: TERM is passed on as a request to quit,
# and where setpriv ties the game to the launcher even SIGKILL is.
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
  echo "$name:   launcher got $signal -> the game got TERM and ended, the launcher ended by $signal"
done
ok "launcher: ending it ends the game"

# ------------------------------------------------------ the real game, qemu
if ! emulation_works qemu-aarch64 aarch64-linux-gnu-gcc "$scratch"; then
  echo "$name: the port was built and its launcher checked, but the game was not run"
  echo "$name: took $((SECONDS - start)) s"
  exit 0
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
write_control 640 480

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
for release in debian11 debian12; do
  root=$out/devices/$release
  device_getconf "$release"
  unpack_real
  launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    PRESS_SHIM="$(press_shim_for "$release")" TALVEN_PRESSES="$PRESSES"
  [ "$status" -eq 0 ] || fail "$release: the scripted session ended with status $status: $(cat "$real_log")"
  quiet "the real game on $release"
  [ "$(stat -c %s "$real/talven/autosave.tvn" 2>/dev/null)" = 64 ] ||
    fail "$release: no 64-byte autosave in the port folder: $(ls -la "$real/talven")"
  grep -q 'scale 2,' "$real_log" || fail "$release: log.txt: $(cat "$real_log")"
  echo "$name:   $release: $(head -n 1 "$real_log")"
  ok "under qemu-aarch64 on the stand-in $release device: new game, leave, quit: exit 0, a 64-byte autosave in talven/"
done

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
