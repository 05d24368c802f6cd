#!/usr/bin/env bash
# labels: slow cross handheld
# timeout: 1800
# The real game from the unpacked zip of the port for arm64 handhelds,
# through its launcher under qemu-aarch64 on the stand-in devices of
# scripts/lib/handheld_device.sh, where it cannot play as usual: a device
# whose glibc is older than min_glibc (the refusal reaches pm_message);
# without data/ (255, and log.txt says why); without one picture and without
# a display (255, and the screen says why); without an audio device (played
# silently); and on a card with a few KiB free (a warning, and the game
# plays).
# Exits 77 (SKIPPED) where the cross compiler is missing or qemu-aarch64
# cannot run programs here.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/handheld.sh
source scripts/lib/handheld.sh

handheld_begin device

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

# A game that cannot start tells the player why, on the screen too: without
# one picture (named), and without a display (the firmware's KMS/DRM driver,
# where this machine has none that the device's SDL can open).
for case in "without font.bmp|rm talven/data/font.bmp|dummy|talven/data/font.bmp" \
  "without a display|true|kmsdrm|SDL could not open the screen (SDL_VIDEODRIVER=kmsdrm)"; do
  IFS='|' read -r what change driver words <<<"$case"
  write_control 640 480
  unpack_real
  (cd "$real" && $change)
  launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER="$driver" SDL_AUDIODRIVER=dummy
  [ "$status" -eq 255 ] || fail "$what: status $status instead of 255: $(cat "$real_log")"
  grep -qF "$words" "$real_log" || fail "$what: log.txt does not say '$words': $(cat "$real_log")"
  grep -q "^TALVEN stopped: .*$words" "$control/messages" 2>/dev/null ||
    fail "$what: the player was not told on screen: $(cat "$control/messages" 2>&1)"
  echo "$name:   $what: on screen: $(cat "$control/messages")"
done
ok "under qemu-aarch64 without a picture or without a display: status 255, and log.txt and the screen say why"

unpack_real
launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE=/nonexistent/talven-audio PRESS_SHIM="$(press_shim_for debian11)" TALVEN_PRESSES="$PRESSES"
[ "$status" -eq 0 ] || fail "without an audio device: status $status: $(cat "$real_log")"
grep -q 'plays without sound' "$real_log" || fail "without an audio device, log.txt: $(cat "$real_log")"
[ "$(stat -c %s "$real/talven/autosave.tvn" 2>/dev/null)" = 64 ] || fail "without an audio device: no 64-byte autosave"
ok "under qemu-aarch64 without an audio device: played silently (exit 0, a 64-byte autosave), and log.txt says so"

# A card with a few KiB free (a small tmpfs in a mount namespace of the
# launcher's own): the player is warned on screen, and the game plays.
write_control 640 480
unpack_real
if mounts_in_private "$real/talven" "$full_card"; then
  launch "$real/Talven.sh" DEVICE_ROOT="$root" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    PRESS_SHIM="$(press_shim_for debian11)" TALVEN_PRESSES="$PRESSES"
  launch_in=()
  [ "$status" -eq 0 ] || fail "a full card: status $status: $(cat "$scratch/err")"
  grep -q '^TALVEN: the card is full ([0-9]* KiB free): the game plays, but it will not be saved.$' \
    "$control/messages" 2>/dev/null || fail "a full card: the player was not warned: $(cat "$control/messages" 2>&1)"
  echo "$name:   a full card: on screen: $(cat "$control/messages")"
  ok "under qemu-aarch64 on a card with a few KiB free: a warning on screen, and the game played (status 0)"
else
  note "skipped the full card: no mount namespace can be made here (unshare --mount)"
fi

echo "$name: took $((SECONDS - start)) s"
