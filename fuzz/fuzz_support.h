// What every fuzz target shares: the harness's headless game (a scratch
// working directory with the game's data/ linked in, SDL started the way the
// program starts it) and its virtual clock, so that frames cost no real time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/scratch_dir.h"
#include "harness/sdl_events.h"
#include "model/game_record.h"

// Makes the scratch directory, enters it, and starts video, input and sound
// (dummy drivers unless the caller chose others). Aborts when any of it fails:
// a target that cannot start would only fuzz its own set-up. The relative
// paths among libFuzzer's arguments (corpus directories, inputs to run) are
// made absolute first, as they are read only after the change of directory.
void StartFuzzedGame(int* argc, char*** argv);

// Puts the module state back as the program has it after start-up: no latches,
// no requests, an empty event queue, the renderer's start values, no save files
// in the working directory, and rand() at a fixed seed.
void ResetGameState();

// Virtual milliseconds since start-up.
std::uint32_t VirtualNow();

// A broken property: says which and stops, so that libFuzzer keeps the input.
[[noreturn]] void PropertyFailed(const char* what, const GameRecord* record = nullptr);
// Checks a property of the game; record (may be null) is printed on failure.
#define FUZZ_CHECK(condition, record)             \
    do {                                          \
        if (!(condition)) {                       \
            PropertyFailed(#condition, (record)); \
        }                                         \
    } while (0)
