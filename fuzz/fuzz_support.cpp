#include "fuzz_support.h"

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "devices/buttons.h"
#include "harness/headless_game.h"
#include "harness/record_bytes.h"
#include "harness/virtual_clock.h"
#include "persistence/save_files.h"
#include "presentation/renderer.h"

namespace fs = std::filesystem;

namespace {

// Only the target ends a session: no close of the window as a safety net.
VirtualTime virtualTime = [] {
    VirtualTime time;
    time.closeAt = UINT32_MAX;
    return time;
}();
HeadlessGame* game = nullptr;

// Stops the mixer's thread before the libraries are unloaded at exit, as the
// game's own exit handler does with SDL_Quit, and removes the scratch
// directory; a crash leaves it behind, in TMPDIR.
void StopGame() {
    delete game;
    game = nullptr;
}

[[noreturn]] void SetUpFailed(const char* what) {
    std::fprintf(stderr, "fuzz set-up failed: %s (%s)\n", what, SDL_GetError());
    std::abort();
}

}  // namespace

void StartFuzzedGame(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] != '-' && arg[0] != '/') {
            // Kept for the whole run, as libFuzzer keeps argv.
            (*argv)[i] = strdup(fs::absolute(arg).c_str());
        }
    }
    game = new HeadlessGame;
    if (!game->started) {
        SetUpFailed("starting video, input and sound");
    }
    std::atexit(StopGame);
    static VirtualClockScope virtualClock(virtualTime);  // for the whole run
}

void ResetGameState() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    inputState.buttonLatches.fill(0);
    inputState.desktopRequests.fill(0);
    inputState.lastHat = 0;
    inputState.leftStick = LeftStick{};
    rendererState = RENDERER_START_STATE;
    // (A save's scratch file never outlives the save, whether it succeeds
    // or fails.)
    for (const char* name : {HISCORE_FILE, AUTOSAVE_FILE}) {
        unlink(name);
    }
    std::srand(1);
}

std::uint32_t VirtualNow() {
    return virtualTime.now;
}

void PropertyFailed(const char* what, const GameRecord* record) {
    std::fprintf(stderr, "property broken: %s\n", what);
    if (record != nullptr) {
        std::fprintf(stderr, "record: %s\n", RecordHex(*record).c_str());
    }
    std::abort();
}
