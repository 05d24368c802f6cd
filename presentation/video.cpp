#include "presentation/video.h"

PictureSet pictures{};

namespace {

struct PictureFile {
    const char* path;
    SDL_Surface** slot;
};

// Load order matters: start-up stops at the first picture that fails to load.
const PictureFile PICTURE_FILES[] = {
    {"data/background.bmp", &pictures.background}, {"data/element0.bmp", &pictures.element[0]},
    {"data/element1.bmp", &pictures.element[1]},   {"data/element2.bmp", &pictures.element[2]},
    {"data/element3.bmp", &pictures.element[3]},   {"data/shield.bmp", &pictures.shield},
    {"data/cursor0.bmp", &pictures.cursor[0]},     {"data/cursor1.bmp", &pictures.cursor[1]},
    {"data/gameover.bmp", &pictures.gameOver},     {"data/splash.bmp", &pictures.splash},
    {"data/option0.bmp", &pictures.option[0]},     {"data/option1.bmp", &pictures.option[1]},
    {"data/option2.bmp", &pictures.option[2]},     {"data/font.bmp", &pictures.font},
};

bool LoadPictures() {
    for (const PictureFile& file : PICTURE_FILES) {
        SDL_Surface* loaded = SDL_LoadBMP_RW(SDL_RWFromFile(file.path, "rb"), 1);
        if (loaded == nullptr) {
            return false;
        }
        *file.slot = SDL_DisplayFormat(loaded);
        SDL_FreeSurface(loaded);
        // Every other picture may be missing later (it then draws nothing), but
        // without a background there is no play screen at all.
        if (*file.slot == nullptr && file.slot == &pictures.background) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool StartVideo() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        return false;
    }
    pictures.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_DEPTH, SDL_ANYFORMAT);
    if (pictures.screen == nullptr) {
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("TALVEN", "");
    return LoadPictures();
}

int PresentFrame() {
    return SDL_Flip(pictures.screen);
}
