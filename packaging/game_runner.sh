# shellcheck shell=sh
# shellcheck disable=SC2154  # runner_data is the launcher's (see below)
# How every launcher of the game runs it: scripts/play.sh reads this file,
# the installed launcher (packaging/talven.in) and the handheld's Talven.sh
# have it written into them when they are made. POSIX sh.
#
# The launcher defines say (one line for the player) and runner_data (the
# game's data folder, for messages), then calls run_game COMMAND..., which
# returns the game's status:
#  - the game runs as a child of the launcher, which explains how it ended in
#    one line; whatever ends the launcher ends the game too: TERM, INT and HUP
#    become a TERM for the game (a request to quit, which saves a game in
#    progress), after which the launcher ends by that same signal, and where
#    setpriv can tie the game to the launcher the game gets a TERM even when
#    the launcher is killed outright;
#    the game starts with TERM, HUP and INT at their defaults whatever the
#    launcher inherited (a game that inherits an ignored TERM would ignore
#    the launcher's TERM too);
#  - a game that cannot open an audio device (status 252), or that cannot
#    start at all (255) with a sound driver named in SDL_AUDIODRIVER, is
#    started again with SDL's silent audio driver, so that the player still
#    plays;
#  - the desktop launchers call runner_sound_path first: where no audio
#    device can open at all, the game starts silently at once, with one line
#    saying so when it has ended;
#  - a working folder that cannot be written gets one warning line first:
#    the game itself says nothing about saves that fail;
#  - every start deals a fresh board (TALVEN_SEED=random), unless the player
#    chose a seed setting, even an empty one.

# A desktop's cheapest way to the screen, unless the player chose otherwise.
# The game takes no text, so Xlib need not read the locale's table of
# composed characters (half a megabyte, about 10 ms of every start). Where no
# GPU offers OpenGL (no render node), SDL 2 would draw the window through
# Mesa's software rasteriser, whose threads and libraries cost tens of per
# cent of a core and about 90 MB; SDL 2's software renderer scales the
# picture (in whole steps, crisp) straight into an X shared-memory image.
# Where a GPU is there, its renderer keeps presenting in step with the
# display. The desktop launchers call this; the handheld has its own SDL.
runner_present_path() {
  XCOMPOSEFILE=${XCOMPOSEFILE-/dev/null}
  export XCOMPOSEFILE
  [ -n "${SDL_RENDER_DRIVER+set}" ] && return 0
  for runner_node in /dev/dri/renderD*; do
    [ -e "$runner_node" ] && return 0
  done
  SDL_RENDER_DRIVER=software
  SDL_FRAMEBUFFER_ACCELERATION=${SDL_FRAMEBUFFER_ACCELERATION-0}
  export SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
}

# Whether an audio device could open at all: a sound card's playback node,
# a PulseAudio or PipeWire server (the socket, or a server named), or an ALSA
# configuration of the player's or the system's that may lead elsewhere.
# False only when none of these is there; SDL would then load ALSA, print its
# complaints and fail, after the window had opened.
runner_audio_possible() {
  for runner_node in /dev/snd/pcmC*D*p; do
    [ -e "$runner_node" ] && return 0
  done
  [ -n "${PULSE_SERVER:-}${PIPEWIRE_REMOTE:-}${ALSA_CONFIG_PATH:-}" ] && return 0
  runner_uid=$(id -u)
  for runner_node in "${PULSE_RUNTIME_PATH:-/nonexistent}/native" "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" \
    "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" "${PIPEWIRE_RUNTIME_DIR:-/nonexistent}/pipewire-0" \
    "/run/user/$runner_uid/pulse/native" "/run/user/$runner_uid/pipewire-0" /run/pulse/native \
    "${HOME:-/nonexistent}/.asoundrc" "${XDG_CONFIG_HOME:-${HOME:-/nonexistent}/.config}/alsa/asoundrc" /etc/asound.conf; do
    [ -e "$runner_node" ] && return 0
  done
  return 1
}

# Without any audio device, the game starts with SDL's silent driver at once
# rather than opening its window, failing (252) and starting again; unless
# the player named a driver. The desktop launchers call this.
runner_sound_path() {
  [ -n "${SDL_AUDIODRIVER:-}" ] && return 0
  runner_audio_possible && return 0
  SDL_AUDIODRIVER=dummy
  export SDL_AUDIODRIVER
  runner_silent_preset=yes
}

# Whether someone other than the player (or root) owns FILE, or may write it
# when it is a folder (a link's own mode means nothing): such a save folder or
# data link could be swapped for another user's files under the game. Sets
# runner_why to say who, for the launcher's line.
# shellcheck disable=SC2034
runner_foreign() {
  runner_uid=$(id -u)
  runner_owner=$(stat -c %u -- "$1") || { runner_why="it cannot be looked at"; return 0; }
  if [ "$runner_owner" != "$runner_uid" ] && [ "$runner_owner" != 0 ]; then
    runner_why="it belongs to another user (uid $runner_owner)"
    return 0
  fi
  [ -L "$1" ] && return 1
  runner_mode=$(stat -c %a -- "$1")
  if [ $((0$runner_mode & 02)) -ne 0 ]; then
    runner_why="every user may write it (mode $runner_mode)"
    return 0
  fi
  if [ $((0$runner_mode & 020)) -ne 0 ] && ! runner_group_is_own "$(stat -c %g -- "$1")"; then
    runner_why="its group (gid $(stat -c %g -- "$1")) may write it (mode $runner_mode)"
    return 0
  fi
  return 1
}

# Whether group GID is the player's own: the player's primary group, named
# after the player, with no other member listed.
runner_group_is_own() {
  [ "$1" = "$(id -g)" ] && [ "$(id -gn)" = "$(id -un)" ] || return 1
  runner_members=$(getent group "$1" | cut -d: -f4)
  [ -z "$runner_members" ] || [ "$runner_members" = "$(id -un)" ]
}

runner_game=
runner_signal=
runner_silent_preset=
runner_forwarded=
runner_status=0

# A signal for the launcher: the game is asked to quit, and the launcher ends
# by the same signal once the game has ended.
runner_catch() {
  runner_signal=$1
  runner_forward
}

runner_forward() {
  if [ -n "$runner_signal" ] && [ -n "$runner_game" ] && [ -z "$runner_forwarded" ]; then
    runner_forwarded=yes
    kill -TERM "$runner_game" 2>/dev/null || :
  fi
}

# Runs the command in the background and waits until it has ended, also
# through the signals that interrupt the wait; sets runner_status.
runner_start() {
  runner_forwarded=
  if env --default-signal=TERM,HUP,INT true >/dev/null 2>&1; then
    set -- env --default-signal=TERM,HUP,INT -- "$@"
  fi
  if setpriv --pdeathsig TERM true >/dev/null 2>&1; then
    setpriv --pdeathsig TERM -- "$@" &
  else
    "$@" &
  fi
  runner_game=$!
  while :; do
    runner_forward
    runner_status=0
    wait "$runner_game" || runner_status=$?
    if ! kill -0 "$runner_game" 2>/dev/null; then
      break
    fi
  done
  runner_game=
}

runner_explain() {
  case $runner_status in
    0) ;;
    255)
      if [ ! -d "$runner_data" ]; then
        say "the game's pictures and sounds are missing: there is no folder $runner_data."
      elif runner_display_tried; then
        say "the game could not start its video or load a picture from $runner_data (is a display available?)."
      elif runner_display_named; then
        say "the game could not start its video (SDL_VIDEODRIVER=$SDL_VIDEODRIVER) or load a picture from $runner_data."
      else
        say "the game could not start its video or load a picture from $runner_data; no display was given (DISPLAY and WAYLAND_DISPLAY are unset)."
      fi
      ;;
    253) say "the game could not open the game pad or joystick." ;;
    252)
      if [ "${SDL_AUDIODRIVER:-}" = dummy ]; then
        say "the game could not open an audio device, not even SDL's silent one."
      else
        say "the game could not open an audio device."
      fi
      ;;
    *) say "the game ended with status $runner_status." ;;
  esac
}

# Whether the game would have used a display: a display driver named in
# SDL_VIDEODRIVER, or none named and a display given.
runner_display_tried() {
  case ${SDL_VIDEODRIVER:-} in
    '') [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] ;;
    dummy | offscreen | evdev) return 1 ;;
    *) return 0 ;;
  esac
}
runner_display_named() {
  [ -n "${SDL_VIDEODRIVER:-}" ]
}

# A sound driver the player named, other than SDL's silent one, which may be
# what kept SDL from starting at all.
runner_sound_named() {
  [ -n "${SDL_AUDIODRIVER:-}" ] && [ "$SDL_AUDIODRIVER" != dummy ]
}

runner_silently() {
  SDL_AUDIODRIVER=dummy
  export SDL_AUDIODRIVER
  runner_start "$@"
}

run_game() {
  TALVEN_SEED=${TALVEN_SEED-random}
  export TALVEN_SEED
  trap 'runner_catch TERM' TERM
  trap 'runner_catch INT' INT
  trap 'runner_catch HUP' HUP
  if [ ! -w . ]; then
    say "the folder $(pwd) cannot be written: the game plays, but neither the best score nor a game left in progress is saved."
  fi
  runner_start "$@"
  if [ -z "$runner_signal" ]; then
    # Said once the game has ended, and only when it played: a game that
    # could not start (say, without a display) needs its own line alone.
    if [ -n "$runner_silent_preset" ] && [ "$runner_status" -eq 0 ]; then
      say "no audio device could be opened, so the game played without sound (SDL_AUDIODRIVER=dummy)."
    fi
    if [ "$runner_status" -eq 252 ] && [ "${SDL_AUDIODRIVER:-}" != dummy ]; then
      say "no audio device could be opened, so the game plays without sound (SDL_AUDIODRIVER=dummy)."
      runner_silently "$@"
    elif [ "$runner_status" -eq 255 ] && runner_sound_named && [ -d "$runner_data" ]; then
      say "the sound driver $SDL_AUDIODRIVER (SDL_AUDIODRIVER) could not start, so the game plays without sound (SDL_AUDIODRIVER=dummy)."
      runner_silently "$@"
    fi
  fi
  if [ -z "$runner_signal" ]; then
    runner_explain
  fi
  trap - TERM INT HUP
  if [ -n "$runner_signal" ]; then
    # A launcher with helpers of its own ends them first: nothing after
    # run_game runs once the launcher ends by the signal.
    if command -v runner_before_signal >/dev/null 2>&1; then
      runner_before_signal
    fi
    kill -s "$runner_signal" "$$"
  fi
  return "$runner_status"
}
