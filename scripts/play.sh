#!/usr/bin/env bash
# Sets everything up, builds the game and starts it from the repository, with
# data/ in its working directory and the saves beside it. The game runs the
# way every launcher runs it (packaging/game_runner.sh): a start-up failure
# is explained in one line, a missing audio device only costs the sound, and
# ending this script ends the game.
set -euo pipefail
cd -- "$(dirname -- "$0")/.."

say() {
  echo "play.sh: $*" >&2
}
runner_data=data
# shellcheck source=packaging/game_runner.sh
source packaging/game_runner.sh

# The saves land here, beside data/: the folder must be the player's own.
if runner_foreign .; then
  say "the folder $(pwd) holds the saves and is not yours alone: $runner_why. Move it away, or make it yours alone (say, chmod go-w)."
  exit 1
fi

scripts/setup.sh play
scripts/build.sh game

# A 320x240 game is tiny on a desktop: sdl12-compat scales the window up with
# crisp pixels (nearest-neighbour, in full screen too: F11 or Alt+Enter) unless
# the player chose otherwise.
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

runner_present_path
runner_sound_path
run_game build-game/talven
