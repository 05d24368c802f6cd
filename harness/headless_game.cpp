#include "harness/headless_game.h"

#include <SDL_mixer.h>

#include <cstdlib>
#include <filesystem>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "harness/picture_slots.h"
#include "presentation/sdl_start.h"

void UseHeadlessDrivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

HeadlessGame::HeadlessGame() {
    UseHeadlessDrivers();
#if !defined(_WIN32)  // on Windows the game finds data/ beside the program
    std::filesystem::create_directory_symlink(TALVEN_DATA_DIR, dir.path / "data");
#endif
    started = StartVideo() && StartInput() && StartSound();
}

HeadlessGame::~HeadlessGame() {
    ReleaseGame();
}

void ReleaseGame() {
    // Each slot is nulled through the reference, so a second release frees nothing twice.
    for (Mix_Chunk*& chunk : soundSlots) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
    }
    // The mixer's thread stops before SDL and the libraries go.
    Mix_CloseAudio();
    ResetPresentation();
    inputState = InputState{};
}
