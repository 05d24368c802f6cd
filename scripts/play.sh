#!/usr/bin/env bash
# Sets everything up, builds the game and starts it from the repository, with
# data/ in its working directory and the saves beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh play
scripts/build.sh game

# A 320x240 game is tiny on a desktop: sdl12-compat scales the window up with
# crisp pixels unless the player chose otherwise.
export SDL12COMPAT_WINDOW_SCALING=${SDL12COMPAT_WINDOW_SCALING:-3}
export SDL12COMPAT_SCALE_METHOD=${SDL12COMPAT_SCALE_METHOD:-nearest}
# Present in step with the display where it offers that, so the title screen
# does not spin a core.
export SDL12COMPAT_SYNC_TO_VBLANK=${SDL12COMPAT_SYNC_TO_VBLANK:-1}
# The loops wait out each frame in one sleep rather than in 1 ms steps, unless
# the player chose a pacing.
export TALVEN_PACING=${TALVEN_PACING-efficient}
# Game pads report one standard layout, which the game maps to its buttons.
export SDL12COMPAT_USE_GAME_CONTROLLERS=${SDL12COMPAT_USE_GAME_CONTROLLERS:-1}

status=0
build-game/talven || status=$?
case $status in
  0) ;;
  255) echo "The game could not start its video or load a picture from data/ (is a display available?)." >&2 ;;
  253) echo "The game could not open the game pad or joystick." >&2 ;;
  252) echo "The game could not open an audio device (try SDL_AUDIODRIVER=dummy to play without sound)." >&2 ;;
  *) echo "The game ended with status $status." >&2 ;;
esac
exit $status
