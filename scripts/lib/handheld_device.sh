# shellcheck shell=bash
# The checks read what these set (real, real_log, PRESSES, player_path) and
# set what they read (scratch, out, zip, shim, control, status, name).
# shellcheck disable=SC2034,SC2154
# The stand-in devices on which the handheld checks run the real game from
# the unpacked zip under qemu-aarch64 (handheld_device_begin), and the
# scripted sessions there (play_on, hotkey_on). Sourced by
# scripts/lib/handheld.sh, whose handheld_begin calls them.

# handheld_device_begin: skips the check where qemu-aarch64 cannot run programs
# here; makes the stand-in devices (or keeps them) and the stub below.
handheld_device_begin() {
  if ! emulation_works qemu-aarch64 aarch64-linux-gnu-gcc "$scratch"; then
    echo "SKIPPED: the port was built and its launcher checked, but qemu-aarch64 cannot run the game here"
    exit 77
  fi
  real=$scratch/real
  real_log=$real/talven/log.txt
  with_build_lock make_device debian11 bullseye
  with_build_lock make_device debian12 bookworm
  make_later_glibc_names
}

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

# The unpacked zip, whose game runs under qemu-aarch64 on a stand-in device
# ($DEVICE_ROOT) as the device's kernel would run it, with the launcher's
# LD_LIBRARY_PATH and, for the scripted sessions, the press shim; every
# symbol is bound at start-up, so anything missing shows at once.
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

# The harness's press shim is linked with this compiler's static libstdc++,
# which names two things that glibc gained after 2.31: __libc_single_threaded
# (2.32, read by libstdc++'s atomic counts) and arc4random (2.36, for its
# random device, which the shim never uses). On an older stand-in device a
# stub preloaded before the shim provides them: "not known to be single-
# threaded", the safe answer, and an arc4random that traps if ever called.
# The game itself is a program, whose link would fail on either name.
make_later_glibc_names() {
  cat >"$scratch/later_glibc_names.c" <<'STUB'
char __libc_single_threaded = 0;
unsigned int arc4random(void) { __builtin_trap(); }
STUB
  aarch64-linux-gnu-gcc -shared -fPIC -nostdlib -O2 -o "$scratch/later_glibc_names.so" "$scratch/later_glibc_names.c"
}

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
  [ "$status" -eq 0 ] || fail "$what: the scripted session ended with status $status: $(cat "$folder/log.txt"); the helper signalled: $(hotkey_kills)"
  quiet "the real game ($what)"
  [ "$(stat -c %s "$folder/autosave.tvn" 2>/dev/null)" = 64 ] ||
    fail "$what: no 64-byte autosave in the port folder: $(ls -la "$folder")"
  grep -q 'scale 2,' "$folder/log.txt" || fail "$what: log.txt: $(cat "$folder/log.txt")"
}
# hotkey_on DESCRIPTION DEVICE ROUTINE KILL_MODE LAUNCHER GAME_FOLDER
# [DIRECTORY]: play_on, ended with Select+Start, with the pad-to-keys
# helper's kill ROUTINE (current or old).
hotkey_on() {
  local what=$1 release=$2 routine=$3 kill_mode=$4 launcher=$5 folder=$6 directory=${7:-}
  write_control 640 480 aarch64 "$kill_mode" ${directory:+"$directory"}
  launch_bound=120 play_on "$what" "$release" "$launcher" "$folder" "$HOTKEY_PRESSES" \
    STAND_IN_HOTKEY_WHEN="$folder/autosave.tvn" STAND_IN_KILL_ROUTINE="$routine"
  grep -q 'exit hotkey was pressed' "$folder/log.txt" || fail "$what: the exit hotkey did not end the game: $(cat "$folder/log.txt")"
  hotkey_target_ended "$what"
  nothing_left "$what"
  echo "$name:   $what: $(hotkey_kills) $(tail -n 1 "$folder/log.txt")"
  ok "under qemu-aarch64, $what: Select+Start ended the game saved (64-byte autosave) with status 0"
}
