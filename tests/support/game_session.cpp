#include "support/game_session.h"

#include <SDL_mixer.h>

#include <filesystem>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "presentation/renderer.h"
#include "presentation/video.h"

namespace {

void FreeSurface(SDL_Surface*& surface) {
    if (surface != nullptr) {
        SDL_FreeSurface(surface);
        surface = nullptr;
    }
}

void ReleaseEverything() {
    for (Mix_Chunk*& chunk : soundSlots) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
    }
    Mix_CloseAudio();
    pictures.screen = nullptr;  // owned by SDL
    FreeSurface(pictures.splash);
    FreeSurface(pictures.gameOver);
    FreeSurface(pictures.background);
    FreeSurface(pictures.shield);
    FreeSurface(pictures.font);
    for (SDL_Surface*& s : pictures.option) FreeSurface(s);
    for (SDL_Surface*& s : pictures.element) FreeSurface(s);
    for (SDL_Surface*& s : pictures.cursor) FreeSurface(s);
    SDL_Quit();
    rendererState = RendererState{1, 0};
    inputState = InputState{};
}

}  // namespace

GameSession::GameSession() {
    std::filesystem::create_directory_symlink(TALVEN_DATA_DIR, dir.path / "data");
    started = StartVideo() && StartInput() && StartSound();
}

GameSession::~GameSession() { ReleaseEverything(); }
