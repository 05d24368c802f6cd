// The handheld's joystick button numbers, for tests that press them.
#pragma once

enum HandheldButton : int {
    UP = 0,
    LEFT = 2,
    DOWN = 4,
    RIGHT = 6,
    START = 8,
    SELECT = 9,
    L = 10,
    R = 11,
    A = 12,
    B = 13,
    X = 14,
    Y = 15,
};
