#include "support/sdl_session.h"

SdlSession::SdlSession(Uint32 subsystems) {
    started_ = SDL_Init(subsystems) == 0;
    if (!started_) {
        error_ = SDL_GetError();
    }
}

SdlSession::~SdlSession() {
    // SDL_Quit also undoes a partly failed SDL_Init.
    SDL_Quit();
}
