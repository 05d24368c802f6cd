// The 320x240 window or display that the game draws into, and showing it.
#pragma once

#include "presentation/screen_layout.h"

constexpr int SCREEN_DEPTH = 16;

// Opens the screen as a software surface of SCREEN_DEPTH bits, or of the depth
// the display offers, hides the mouse pointer and sets the caption "TALVEN".
// False when there is no screen. SDL's video must be started.
bool OpenScreen();

// Shows the screen; callers ignore the result.
int PresentFrame();
