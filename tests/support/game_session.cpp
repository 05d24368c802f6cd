/*
 * Links the game's data into the scratch directory, starts video, input and sound there, and
 * releases all of it again at the end.
 */
#include "support/game_session.h"

#include <SDL_mixer.h>

#include <filesystem>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "presentation/video.h"
#include "support/test_pictures.h"

namespace {

void ReleaseEverything() {
    for (Mix_Chunk*& chunk : soundSlots) {
        if (chunk != nullptr) {
            Mix_FreeChunk(chunk);
            chunk = nullptr;
        }
    }
    Mix_CloseAudio();
    ResetPresentation();
    inputState = InputState{};
}

}  // namespace

GameSession::GameSession() {
    std::filesystem::create_directory_symlink(TALVEN_DATA_DIR, dir.path / "data");
    // The first failed start skips the rest; the destructor still runs its whole release.
    started = StartVideo() && StartInput() && StartSound();
}

GameSession::~GameSession() {
    ReleaseEverything();
}
