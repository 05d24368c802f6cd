// Modern game pads on a desktop. Through the SDL 1.2 compatibility layer with
// its game-controller mode on, every pad reports one standard layout: these
// functions turn that layout into the handheld's button numbers, so that a pad
// sets exactly the latches the handheld's own controls set.
#pragma once

#include <array>
#include <cstdint>

enum PadLayout : std::uint8_t {
    PAD_HANDHELD = 0,         // button numbers are the handheld's own
    PAD_GAME_CONTROLLER = 1,  // the standard controller layout (A, B, X, Y, Back, ...)
};

// The layout an opened joystick 0 reports on this machine: the standard
// controller layout when the SDL 1.2 compatibility layer runs in its
// game-controller mode (SDL12COMPAT_USE_GAME_CONTROLLERS=1, which the desktop
// launchers set), the handheld's own numbers otherwise.
PadLayout DetectPadLayout();

// The handheld button number for a standard-layout pad button, or -1.
int HandheldButtonForPadButton(int padButton);

// Handheld d-pad numbers newly pressed when a hat moves from `before` to
// `after` (a direction counts as pressed when it appears). Fills `buttons` and
// returns how many (at most 4).
int HandheldButtonsForHat(std::uint8_t before, std::uint8_t after, int buttons[4]);

// A standard-layout pad's left stick: axis 0 runs from left (negative) to
// right, axis 1 from up (negative) to down, each from -32768 to 32767. A push
// to STICK_PUSH or beyond is one d-pad press; the stick must come back within
// STICK_RELEASE of the centre before that direction presses again, so that a
// stick resting near the threshold does not repeat.
constexpr int STICK_PUSH = 16384;
constexpr int STICK_RELEASE = 8192;

// Which way the left stick is held on each of its two axes: -1, 0 or 1.
struct LeftStick {
    std::array<std::int8_t, 2> held;
};

// The handheld d-pad button (BUTTON_UP, BUTTON_DOWN, BUTTON_LEFT or
// BUTTON_RIGHT) that a move of pad axis `axis` to `value` presses, or -1 for
// none (the way back, a stick still held, any other axis). Updates `stick`.
int HandheldButtonForStick(LeftStick& stick, int axis, int value);
