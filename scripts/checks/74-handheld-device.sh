#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The real game from the unpacked zip of the port for arm64 handhelds,
# through its launcher under qemu-aarch64, on stand-in devices with their
# SDL 2 and ALSA and nothing else from the zip's libraries
# (scripts/lib/handheld_device.sh): Debian 11 (glibc 2.31, helper kill mode
# -1), Debian 12 (glibc 2.36, kill mode -sudokill), the scripts and port
# folders apart (Debian 11), muOS's layout (Debian 12, only control.txt
# copied), each with a scripted session ended from the menu
# and ones ended by Select+Start (exit 0, a 64-byte autosave in the port
# folder) with the pad-to-keys helper's kill routine of today (pkill -f) and
# of older builds (killall, kill -9 $(pidof)).
# Exits 77 (SKIPPED) where the cross compiler is missing or qemu-aarch64
# cannot run programs here.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin device
split=$scratch/split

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
  # The exit hotkey with the helper's kill routine of today and of older builds.
  for routine in current old; do
    unpack_real
    hotkey_on "the $release device, $routine kill routine, kill mode $kill_mode" "$release" "$routine" "$kill_mode" \
      "$real/Talven.sh" "$real/talven"
  done
done

# The scripts apart from the port folders, on Debian 11.
unpack_real
rm -rf "$split"
mkdir -p "$split/scripts" "$split/roms/ports"
mv "$real/Talven.sh" "$split/scripts/"
mv "$real/talven" "$split/roms/ports/"
hotkey_on "the scripts apart from the port folders" debian11 current -1 "$split/scripts/Talven.sh" \
  "$split/roms/ports/talven" "${split#/}/roms"

# muOS's layout, on Debian 12: the scripts, the ports and the collection
# apart, only a copy of control.txt beside the scripts; the firmware's fixes
# are read from the collection's folder, and Select+Start ends the game.
unpack_real
muos=$scratch/muos
rm -rf "$muos"
mkdir -p "$muos/scripts/PortMaster" "$muos/card/ports"
mv "$real/Talven.sh" "$muos/scripts/"
mv "$real/talven" "$muos/card/ports/"
write_control 640 480 aarch64 -sudokill "${muos#/}/card" muOS
mv "$control/control.txt" "$muos/scripts/PortMaster/control.txt"
launch_bound=120 play_on "muOS's layout" debian12 "$muos/scripts/Talven.sh" "$muos/card/ports/talven" "$HOTKEY_PRESSES" \
  XDG_DATA_HOME="$scratch/elsewhere" STAND_IN_HOTKEY_WHEN="$muos/card/ports/talven/autosave.tvn"
grep -q 'exit hotkey was pressed' "$muos/card/ports/talven/log.txt" ||
  fail "muOS's layout: the exit hotkey did not end the game: $(cat "$muos/card/ports/talven/log.txt")"
[ "$(cat "$control/foreground_process" 2>&1)" = talven ] ||
  fail "muOS's layout: mod_muOS.txt was not read: $(cat "$control/foreground_process" 2>&1)"
nothing_left "muOS's layout"
ok "under qemu-aarch64 with muOS's layout: mod_muOS.txt read from the collection's folder, Select+Start ended the game saved with status 0"

echo "$name: took $((SECONDS - start)) s"
