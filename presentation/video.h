// SDL start-up, the 320x240 screen and the fourteen pictures of the game.
#pragma once

#include <SDL.h>

#include <array>

#include "presentation/screen_layout.h"

constexpr int SCREEN_DEPTH = 16;

struct PictureSet {
    SDL_Surface* screen;
    SDL_Surface* splash;
    SDL_Surface* gameOver;
    std::array<SDL_Surface*, 3> option;
    SDL_Surface* background;
    std::array<SDL_Surface*, 4> element;
    SDL_Surface* shield;
    std::array<SDL_Surface*, 2> cursor;
    SDL_Surface* font;
};

// Held from start-up to exit; the renderer draws from it.
extern PictureSet pictures;

// Starts SDL (timer, audio, video, joystick), opens the screen and loads the
// pictures from "data/", each converted once to the screen's format.
bool StartVideo();

// Shows the screen; callers ignore the result.
int PresentFrame();
