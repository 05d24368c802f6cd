#include "flow/clock.h"

#include <SDL.h>

#include <cerrno>
#include <ctime>

void SleepUntilOnTicks(std::int64_t deadline, std::int64_t (*now)(),
                       void (*delay)(std::uint32_t milliseconds)) {
    for (std::int64_t left; (left = deadline - now()) > 0;) {
        delay(static_cast<std::uint32_t>((left + NS_PER_MS - 1) / NS_PER_MS));
    }
}

namespace {

#if defined(__EMSCRIPTEN__)

// The browser has no finer clock to sleep on than SDL's ticks: a deadline is
// kept in them, and SDL_Delay sleeps towards it.
std::int64_t TicksNow() {
    return static_cast<std::int64_t>(SDL_GetTicks()) * NS_PER_MS;
}

void SleepUntilTicks(std::int64_t deadline) {
    SleepUntilOnTicks(deadline, TicksNow, SDL_Delay);
}

constexpr auto MONOTONIC_NOW = TicksNow;
constexpr auto MONOTONIC_SLEEP_UNTIL = SleepUntilTicks;

#else

std::int64_t MonotonicNow() {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

#if defined(_WIN32)

// Windows's threads library refuses an absolute sleep on the monotonic clock
// (EINVAL, at once): there the deadline is slept towards in SDL's millisecond
// sleeps, which SDL keeps to the millisecond on Windows.
void MonotonicSleepUntil(std::int64_t deadline) {
    SleepUntilOnTicks(deadline, MonotonicNow, SDL_Delay);
}

#else

// An absolute sleep: its overshoot does not carry into the next deadline, and
// an interruption by a signal only sleeps again to the same moment.
void MonotonicSleepUntil(std::int64_t deadline) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    at.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

#endif

constexpr auto MONOTONIC_NOW = MonotonicNow;
constexpr auto MONOTONIC_SLEEP_UNTIL = MonotonicSleepUntil;

#endif

}  // namespace

Clock gameClock{SDL_GetTicks, SDL_Delay, MONOTONIC_NOW, MONOTONIC_SLEEP_UNTIL};
