# shellcheck shell=bash
# The checks set and read each other's variables through this file.
# shellcheck disable=SC2034,SC2154
# What the checks of the desktop launchers (scripts/checks/55-launchers-*.sh)
# share: scripts/play.sh and the installed launcher (packaging/talven.in,
# through cmake --install into a scratch prefix), with the game runner they
# share (packaging/game_runner.sh). Sourced from the repository's top folder,
# after `set -euo pipefail`.
repo=$PWD
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
require_build talven harness/libpress_shim.so harness/libstep_shim.so
require_writable_build
shim=$BUILD_DIR/harness/libpress_shim.so
step_shim=$BUILD_DIR/harness/libstep_shim.so

work=$(mktemp -d)
# Every launcher and game these checks start works in $work: whatever still
# runs there at the end is a fault.
trap 'end_detached_session; end_leftovers "$work" || { rm -rf "$work"; exit 1; }; rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home"
record=$work/record
# The settings the launchers give the game unless the player gives them.
settings=(TALVEN_PACING TALVEN_SEED SDL_AUDIODRIVER SDL12COMPAT_WINDOW_SCALING SDL12COMPAT_SCALE_METHOD
  SDL12COMPAT_SYNC_TO_VBLANK SDL12COMPAT_USE_GAME_CONTROLLERS)
defaults=(TALVEN_PACING=efficient TALVEN_SEED=random SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest
  SDL12COMPAT_SYNC_TO_VBLANK=1 SDL12COMPAT_USE_GAME_CONTROLLERS=1)
saves=$work/home/.local/share/talven
# A player's desktop names a sound server, so that the launchers leave the
# choice of audio driver to the game (it need not be there: the stand-in
# game never looks). The cases of a machine without any are run without it.
player_env=(PULSE_SERVER="unix:$work/sound-server")

# no_sound_device_here: whether this machine offers the player no audio
# device at all, as CI's has none: no sound card's playback node, no sound
# server's socket, no ALSA configuration of the system's (HOME is the
# check's). Prints what it found otherwise.
no_sound_device_here() {
  local file found=
  for file in /dev/snd/pcmC*D*p "/run/user/$(id -u)/pulse/native" "/run/user/$(id -u)/pipewire-0" \
    /run/pulse/native /etc/asound.conf; do
    [ ! -e "$file" ] || found="$found $file"
  done
  [ -z "$found" ] || { echo "${found# }"; return 1; }
}

# install_launcher: installs the build into $prefix (a name with a space) and
# puts a stand-in game in place of the real one, which stays in $real_game;
# sets launcher and real_game.
install_launcher() {
  prefix="$work/games prefix"
  cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
  launcher=$prefix/games/talven
  real_game=$work/real-talven-bin
  cp "$prefix/games/talven-bin" "$real_game"
  write_stand_in_game "$prefix/games/talven-bin" "${settings[@]}"
}
