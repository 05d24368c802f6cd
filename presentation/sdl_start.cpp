/*
 * Starts SDL, then opens the screen before loading pictures, since they are converted to its
 * format.
 */
#include "presentation/sdl_start.h"

#include <SDL.h>

#include "presentation/pictures.h"
#include "presentation/video_mode.h"

bool StartVideo() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        return false;
    }
    return OpenScreen() && LoadPictures();
}
