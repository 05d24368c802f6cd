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

runner_game=
runner_signal=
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
