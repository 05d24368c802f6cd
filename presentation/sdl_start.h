// The game's one start of SDL: the first step of the start-up.
#pragma once

// Starts SDL with every subsystem the game uses (timer, audio, video,
// joystick; the input, sound and pacing rely on it), opens the screen and
// loads the pictures from "data/". Nothing else initialises SDL. False also
// when SDL settled on a video driver that shows nothing without being asked
// for one (see VideoDriverShows).
bool StartVideo();

// Whether the video driver SDL chose (`chosen`) can be what the player
// wants, given the driver asked for in SDL_VIDEODRIVER (`asked`, null when
// unset). SDL 2 under sdl12-compat falls back to its offscreen driver when
// no display works, and the game would then run unseen for ever: a driver
// that shows nothing serves only when asked for.
bool VideoDriverShows(const char* chosen, const char* asked);
