// Button latches: one-shot flags set by presses of joystick 0's buttons (and,
// on a desktop, the keys standing in for them), consumed by the menu and the
// play loop.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "devices/game_pad.h"

enum Latch : int {
    LATCH_UP = 0,
    LATCH_DOWN,
    LATCH_LEFT,
    LATCH_RIGHT,
    LATCH_SHOULDER,
    LATCH_START,
    LATCH_COUNT
};

// Requests a desktop window makes beside the buttons: closing the window asks
// the program to quit (as do SIGINT, SIGTERM and SIGHUP), Escape asks it to go
// back one level, F11 or Alt+Enter to switch between the window and full
// screen; a window uncovered asks for its picture to be shown again.
enum DesktopRequest : int {
    REQUEST_QUIT = 0,
    REQUEST_BACK,
    REQUEST_FULL_SCREEN,
    REQUEST_REDRAW,
    REQUEST_COUNT
};

struct InputState {
    std::array<std::uint8_t, LATCH_COUNT> buttonLatches;
    std::array<std::uint8_t, REQUEST_COUNT> desktopRequests;
    SDL_Joystick* joystickHandle;
    PadLayout padLayout;   // how joystick 0 numbers its buttons
    std::uint8_t lastHat;  // a standard-layout pad's d-pad as last reported
    LeftStick leftStick;   // and its left stick
};
extern InputState inputState;

// Highest joystick button number that can set a latch.
constexpr int LAST_LATCH_BUTTON = 15;

// Clears the latches, opens joystick 0 if there is one, and makes a hang-up
// signal a quit request.
bool StartInput();

// Drains SDL's event queue into the latches and requests.
void PollButtons();

// Test-and-clear of one latch.
bool ConsumeLatch(Latch latch);

// Test-and-clear of one desktop request; QuitRequested only tests.
bool ConsumeRequest(DesktopRequest request);
bool QuitRequested();

// The handheld button number (0 to 15) that a desktop key stands for, or -1.
int ButtonForKey(SDLKey key);
