#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The launcher Talven.sh from the unpacked zip of the port for arm64
# handhelds, with stand-in control folders of our own (control.txt,
# mod_<firmware>.txt, pm_message, pm_platform_helper, pm_finish and a
# stand-in pad-to-keys helper: scripts/lib/handheld_control.sh) and a
# stand-in game that records how it was started: the scale for several
# screens, the pad mapping, the saves' folder, the game folder of the
# collection's layout, the script's own and muOS's (only control.txt copied,
# naming the collection's folder elsewhere), refusals with one line in
# log.txt and one pm_message, and the silent restart without an audio device.
# Exits 77 (SKIPPED) where the cross compiler is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin stand-ins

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
grep -qx "started: mode kill, target talven.hotkey, mapping none, routine current" "$control/gptokeyb.log" ||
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

# muOS's layout: the scripts in one folder, the ports in another, the
# collection in a third, and only a copy of control.txt where the launcher
# looks (here beside the scripts), which names the collection's folder. The
# firmware's fixes (mod_muOS.txt) and pm_message are read from there.
muos=$scratch/muos
mkdir -p "$muos/scripts/PortMaster" "$muos/card/ports"
cp "$standin/Talven.sh" "$muos/scripts/"
cp -a "$standin/talven" "$muos/card/ports/"
rm -f "$muos/card/ports/talven/log.txt"
muos_log=$muos/card/ports/talven/log.txt
for arch in aarch64 armhf; do
  write_control 640 480 "$arch" -1 "${muos#/}/card" muOS
  mv "$control/control.txt" "$muos/scripts/PortMaster/control.txt"
  launch "$muos/scripts/Talven.sh" XDG_DATA_HOME="$scratch/elsewhere"
  if [ "$arch" = aarch64 ]; then
    [ "$status" -eq 0 ] || fail "muOS's layout: status $status: $(cat "$muos_log" 2>&1)"
    recorded "STAND_IN_MOD=sourced" "muOS's layout: the firmware's fixes (mod_muOS.txt)"
    [ "$(cat "$control/foreground_process" 2>&1)" = talven ] ||
      fail "muOS's layout: the firmware's foreground-process file holds: $(cat "$control/foreground_process" 2>&1)"
    grep -qF "control folder $control," "$muos_log" || fail "muOS's layout: log.txt: $(cat "$muos_log")"
  else
    [ "$status" -eq 1 ] || fail "muOS's layout, armhf: status $status instead of a refusal: $(cat "$muos_log" 2>&1)"
    grep -q "for aarch64 devices" "$control/messages" 2>/dev/null ||
      fail "muOS's layout: the refusal was not shown on screen: $(cat "$control/messages" "$muos_log" 2>&1)"
    echo "$name:   muOS's layout, an armhf device: on screen: $(cat "$control/messages")"
  fi
done
ok "launcher: with muOS's layout (only control.txt copied) the collection's folder that control.txt names is used: mod_muOS.txt read, a refusal on screen"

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

echo "$name: took $((SECONDS - start)) s"
