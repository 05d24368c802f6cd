/*
 * Opens the display surface and keeps it in the shared picture set, where drawing code and
 * PresentFrame find it.
 */
#include "presentation/video_mode.h"

#include <SDL.h>

#include "presentation/pictures.h"

bool OpenScreen() {
    pictures.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_DEPTH, SDL_ANYFORMAT);
    if (pictures.screen == nullptr) {
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("TALVEN", "");
    return true;
}

int PresentFrame() {
    return SDL_Flip(pictures.screen);
}
