#include "fuzz_support.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/clock.h"
#include "persistence/save_files.h"
#include "presentation/renderer.h"
#include "presentation/video.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t virtualNow = 0;
fs::path scratch;

std::uint32_t VirtualTicks() {
    return virtualNow;
}
void VirtualDelay(std::uint32_t milliseconds) {
    virtualNow += milliseconds;
}

void RemoveScratch() {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(scratch, ignored);
}

// The audio thread must stop before the libraries are unloaded at exit, as the
// game's own exit handler makes sure of with SDL_Quit.
void StopGame() {
    Mix_CloseAudio();
    SDL_Quit();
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
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string pattern = (fs::temp_directory_path() / "talven-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        SetUpFailed("mkdtemp");
    }
    scratch = pattern;
    // Removed at a normal exit; a crash leaves it behind, in TMPDIR.
    std::atexit(RemoveScratch);
    fs::create_directory_symlink(TALVEN_DATA_DIR, scratch / "data");
    fs::current_path(scratch);
    if (!StartVideo()) {
        SetUpFailed("StartVideo");
    }
    if (!StartInput()) {
        SetUpFailed("StartInput");
    }
    if (!StartSound()) {
        SetUpFailed("StartSound");
    }
    std::atexit(StopGame);
    gameClock = Clock{VirtualTicks, VirtualDelay};
}

void ResetGameState() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    inputState.buttonLatches.fill(0);
    inputState.desktopRequests.fill(0);
    rendererState = RENDERER_START_STATE;
    for (const char* name : {HISCORE_FILE, AUTOSAVE_FILE, "hiscore.tvn.tmp", "autosave.tvn.tmp"}) {
        unlink(name);
    }
    std::srand(1);
}

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

std::uint32_t VirtualNow() {
    return virtualNow;
}

void PressButtonNow(int button) {
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.type = SDL_JOYBUTTONDOWN;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
}

void PropertyFailed(const char* what, const GameRecord* record) {
    std::fprintf(stderr, "property broken: %s\n", what);
    if (record != nullptr) {
        const RecordImage image = ImageOfRecord(*record);
        std::fprintf(stderr, "record:");
        for (const std::uint8_t byte : image) {
            std::fprintf(stderr, " %02x", byte);
        }
        std::fprintf(stderr, "\n");
    }
    std::abort();
}
