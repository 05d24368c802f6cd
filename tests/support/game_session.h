// A started game for flow tests: a scratch working directory whose data/ is the
// game's own, SDL started headless exactly as the program starts it, and fresh
// module state. Everything is shut down again afterwards.
#pragma once

#include "support/scratch_dir.h"

struct GameSession {
    GameSession();
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    ScratchDir dir;
    bool started = false;
};
