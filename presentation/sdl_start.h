// The game's one start of SDL: the first step of the start-up.
#pragma once

// Starts SDL with every subsystem the game uses (timer, audio, video,
// joystick; the input, sound and pacing rely on it), opens the screen and
// loads the pictures from "data/". Nothing else initialises SDL.
bool StartVideo();
