// The button numbers that the handheld's joystick driver reports for its
// controls. The face buttons double as directions: A left, B right, X down,
// Y up.
#pragma once

enum HandheldButton : int {
    BUTTON_UP = 0,
    BUTTON_LEFT = 2,
    BUTTON_DOWN = 4,
    BUTTON_RIGHT = 6,
    BUTTON_START = 8,
    BUTTON_SELECT = 9,
    BUTTON_L = 10,
    BUTTON_R = 11,
    BUTTON_A = 12,
    BUTTON_B = 13,
    BUTTON_X = 14,
    BUTTON_Y = 15,
};
