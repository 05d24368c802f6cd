/*
 * Brings up SDL, the screen and the pictures in one chain that stops at the first failure, and
 * turns down a video driver that nobody could see.
 */
#include "presentation/sdl_start.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "presentation/pictures.h"
#include "presentation/video_mode.h"

namespace {

// SDL 2's drivers that draw into memory alone.
constexpr const char* UNSEEN_DRIVERS[] = {"offscreen", "dummy"};

bool ChosenDriverShows() {
    char chosen[32] = "";
    if (SDL_VideoDriverName(chosen, sizeof chosen) == nullptr) {
        return true;  // nothing to go by; the screen's opening decides
    }
    return VideoDriverShows(chosen, std::getenv("SDL_VIDEODRIVER"));
}

}  // namespace

bool VideoDriverShows(const char* chosen, const char* asked) {
    // An empty variable counts as unset: "dummy" passes when any driver was named, but not when
    // `asked` is "".
    if (asked != nullptr && asked[0] != '\0') {
        return true;
    }
    for (const char* unseen : UNSEEN_DRIVERS) {
        if (std::strcmp(chosen, unseen) == 0) {
            return false;
        }
    }
    return true;
}

bool StartVideo() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        return false;
    }
    // The order matters: SDL picks its driver during SDL_Init, and the pictures are converted to
    // the format of the opened screen.
    return ChosenDriverShows() && OpenScreen() && LoadPictures();
}
