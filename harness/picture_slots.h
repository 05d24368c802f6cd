// Names for the places of the pictures in the order StartVideo loads them
// (PICTURE_FILES), so that a test or tool can name one by its place.
#pragma once

#include <SDL.h>

enum PictureIndex : int {
    PIC_BACKGROUND,
    PIC_ELEMENT0,
    PIC_ELEMENT1,
    PIC_ELEMENT2,
    PIC_ELEMENT3,
    PIC_SHIELD,
    PIC_CURSOR0,
    PIC_CURSOR1,
    PIC_GAME_OVER,
    PIC_SPLASH,
    PIC_OPTION0,
    PIC_OPTION1,
    PIC_OPTION2,
    PIC_FONT,
    PICTURE_COUNT
};

// The slot of the picture set that load-order index fills.
SDL_Surface*& PictureSlot(int index);

// Frees every picture, empties the picture set, puts the renderer's state back
// to its start values and quits SDL.
void ResetPresentation();
