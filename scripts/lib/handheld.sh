# shellcheck shell=bash
# What the checks of the handheld port (scripts/checks/7N-handheld-*.sh)
# share. Sourced from the repository's top folder; the caller uses
# `set -euo pipefail`.
#
# handheld_begin port | stand-ins | device: skips the check where the cross
# compiler or a tool is missing, makes the check's scratch folder ($scratch,
# removed at exit), builds the port with scripts/handheld_port.sh (which
# keeps what is still current, so that only the first check of a run builds
# it) while no other check builds or copies it, and unpacks its own copy of
# the zip into $scratch/unpacked. It sets zip, submission and shim (the
# check's copies of the zip, of ports/talven and of the press shim), port
# (the unpacked talven/), highest (the highest GLIBC_ version its ELF files
# require) and start. With "stand-ins" it also makes the stand-in control
# folder and the copy of the port with the stand-in game
# (scripts/lib/handheld_control.sh); with "device" the control folder and the
# stand-in devices of scripts/lib/handheld_device.sh, or skips the check
# where qemu-aarch64 cannot run programs here.
# The checks read what handheld_begin sets.
# shellcheck disable=SC2034

# shellcheck source=scripts/lib/cross.sh
source "$(dirname "${BASH_SOURCE[0]}")/cross.sh"
# shellcheck source=scripts/lib/stand_in_game.sh
source "$(dirname "${BASH_SOURCE[0]}")/stand_in_game.sh"
# shellcheck source=scripts/lib/handheld_control.sh
source "$(dirname "${BASH_SOURCE[0]}")/handheld_control.sh"
# shellcheck source=scripts/lib/handheld_device.sh
source "$(dirname "${BASH_SOURCE[0]}")/handheld_device.sh"

repo=$PWD
out=${HANDHELD_BUILD_DIR:-$repo/build-handheld}

handheld_begin() {
  local tool
  for tool in aarch64-linux-gnu-g++ aarch64-linux-gnu-gcc dpkg-source patchelf zip unzip flock; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIPPED: $tool is missing (scripts/setup.sh installs it)"
      exit 77
    fi
  done
  start=$SECONDS
  scratch=$(mktemp -d)
  trap handheld_end EXIT
  mkdir -p "$out" "$scratch/built"
  (
    flock 9
    HANDHELD_BUILD_DIR=$out scripts/handheld_port.sh
    [ -f "$out/talven.zip" ] || fail "no $out/talven.zip"
    cp "$out/talven.zip" "$out/game/harness/libpress_shim.so" "$scratch/built/"
    cp -a "$out/ports" "$scratch/built/"
  ) 9>"$out/.lock"
  zip=$scratch/built/talven.zip
  submission=$scratch/built/ports/talven
  shim=$scratch/built/libpress_shim.so
  unzip -q "$zip" -d "$scratch/unpacked"
  port=$scratch/unpacked/talven
  highest=$(port_highest_glibc)
  case $1 in
    port) ;;
    stand-ins)
      make_stand_in_control
      make_stand_in_port
      ;;
    device)
      make_stand_in_control
      handheld_device_begin
      ;;
    *) fail "handheld_begin $1: port, stand-ins or device" ;;
  esac
}

# The check's end, however it ends: a check that left anything running in
# its scratch folder, where every launcher it starts works, fails (and ends
# it: end_leftovers), and the folder goes.
handheld_end() {
  local status=$?
  trap - EXIT
  end_detached_session
  end_leftovers "$scratch" || [ "$status" -ne 0 ] || status=1
  # Launchers run as root on many devices: one that removed /dev/null (say,
  # a log kept there when no temporary file could be made) breaks the device.
  if [ ! -c /dev/null ]; then
    echo "$name: FAIL: /dev/null is no longer a device: a launcher removed it" >&2
    status=1
  fi
  rm -rf "$scratch"
  exit "$status"
}

# with_build_lock COMMAND...: runs COMMAND while no other check builds into
# $out (for what several checks keep there, like the stand-in devices).
with_build_lock() {
  (
    flock 9
    "$@"
  ) 9>"$out/.lock"
}

# port_elf_files: the ELF files of the unpacked port, NUL-separated.
port_elf_files() {
  find "$port" -type f \( -path "$port/talven" -o -path "$port/libs.aarch64/*" \) -print0
}

# port_highest_glibc: the highest GLIBC_ version that the port's ELF files
# require, read from the files themselves.
port_highest_glibc() {
  local file versions=""
  while IFS= read -r -d '' file; do
    versions+=$(elf_required_versions "$file")$'\n'
  done < <(port_elf_files)
  highest_version GLIBC_ "$versions"
}
