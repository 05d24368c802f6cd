#include "harness/picture_slots.h"

#include "presentation/renderer.h"
#include "presentation/video.h"

SDL_Surface*& PictureSlot(int index) {
    SDL_Surface** const slots[PICTURE_COUNT] = {
        &pictures.background, &pictures.element[0], &pictures.element[1], &pictures.element[2],
        &pictures.element[3], &pictures.shield,     &pictures.cursor[0],  &pictures.cursor[1],
        &pictures.gameOver,   &pictures.splash,     &pictures.option[0],  &pictures.option[1],
        &pictures.option[2],  &pictures.font};
    return *slots[index];
}

void ResetPresentation() {
    for (int index = 0; index < PICTURE_COUNT; ++index) {
        SDL_FreeSurface(PictureSlot(index));
    }
    pictures = PictureSet{};  // the screen belongs to SDL
    rendererState = RENDERER_START_STATE;
    SDL_Quit();
}
