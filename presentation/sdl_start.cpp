#include "presentation/sdl_start.h"

#include <SDL.h>

#include "presentation/pictures.h"
#include "presentation/start_signals.h"
#include "presentation/video_mode.h"

bool StartVideo() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        return false;
    }
    // SDL has just caught TERM and INT: from here a start-up that never ends
    // is ended by them.
    WatchStartUpSignals();
    return OpenScreen() && LoadPictures();
}
