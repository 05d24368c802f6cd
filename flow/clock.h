// The game's only view of time: the millisecond tick count and a sleep, and a
// finer monotonic clock with a sleep to an absolute moment on it, for waits
// that end on a schedule. The program uses SDL's ticks and the system's
// monotonic clock (in the browser, SDL's ticks again); tests install a virtual
// clock so that thousands of frames run at once.
#pragma once

#include <cstdint>

struct Clock {
    std::uint32_t (*ticks)();
    void (*delay)(std::uint32_t milliseconds);
    // Nanoseconds on a clock that never goes back, and a sleep until it reads
    // at least `deadline`.
    std::int64_t (*now)();
    void (*sleepUntil)(std::int64_t deadline);
};

// Starts as SDL_GetTicks, SDL_Delay and the monotonic clock.
extern Clock gameClock;

inline std::uint32_t ReadTicks() {
    return gameClock.ticks();
}
inline void Sleep(std::uint32_t milliseconds) {
    gameClock.delay(milliseconds);
}
inline std::int64_t ReadMonotonic() {
    return gameClock.now();
}
inline void SleepUntil(std::int64_t deadline) {
    gameClock.sleepUntil(deadline);
}

constexpr std::int64_t NS_PER_MS = 1'000'000;

// A sleep to `deadline` made of millisecond sleeps on a clock of whole
// milliseconds: whatever the ticks lag behind is slept again.
void SleepUntilOnTicks(std::int64_t deadline, std::int64_t (*now)(),
                       void (*delay)(std::uint32_t milliseconds));
