/*
 * Reaches the pictures through the PICTURE_FILES table, frees them, and resets what refers to them
 * before SDL quits.
 */
#include "harness/picture_slots.h"

#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/sdl_start.h"

static_assert(PICTURE_COUNT == PICTURE_FILE_COUNT, "one index for each picture StartVideo loads");

SDL_Surface*& PictureSlot(int index) {
    return *PICTURE_FILES[static_cast<std::size_t>(index)].slot;
}

void ResetPresentation() {
    for (int index = 0; index < PICTURE_COUNT; ++index) {
        // SDL ignores a null surface, so pictures that were never loaded do no harm.
        SDL_FreeSurface(PictureSlot(index));
    }
    pictures = PictureSet{};  // the screen belongs to SDL
    rendererState = RENDERER_START_STATE;
    SDL_Quit();
}
