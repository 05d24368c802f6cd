// The game's only view of time: the millisecond tick count and a sleep. The
// program uses SDL's; tests install a virtual clock so that thousands of frames
// run at once.
#pragma once

#include <cstdint>

struct Clock {
    std::uint32_t (*ticks)();
    void (*delay)(std::uint32_t milliseconds);
};

// Starts as SDL_GetTicks and SDL_Delay.
extern Clock gameClock;

inline std::uint32_t ReadTicks() {
    return gameClock.ticks();
}
inline void Sleep(std::uint32_t milliseconds) {
    gameClock.delay(milliseconds);
}
