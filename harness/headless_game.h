// The game started headless the way the program starts it (StartVideo,
// StartInput, StartSound), in a fresh scratch working directory whose data/
// links to the game's own, with fresh module state; everything is released
// again at the end. Tests, fuzz targets and benchmarks all start this way.
#pragma once

#include "harness/scratch_dir.h"

// Chooses SDL's dummy video and audio drivers unless the caller chose others.
void UseHeadlessDrivers();

struct HeadlessGame {
    HeadlessGame();
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    ScratchDir dir;
    bool started = false;
};

// Frees the sound chunks and the pictures, closes the mixer, quits SDL and
// puts the latches and the renderer's state back to their start values.
void ReleaseGame();
