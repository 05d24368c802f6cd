// Preloaded into the real game binary by the tests that run it: feeds scripted
// button presses into SDL's event stream and, on request, runs the game on a
// virtual clock.
//
// TALVEN_PRESSES holds "poll:button" pairs, e.g. "3:10,9:11": the press of
// button 10 arrives at the third time the game drains its event queue, the
// press of 11 at the ninth.
//
// With TALVEN_VIRTUAL_TIME set (to anything), SDL_GetTicks reads the virtual
// clock and SDL_Delay only advances it, so the game's frames cost no real time
// while every call it makes stays the same. TALVEN_VIRTUAL_START, a number of
// milliseconds, is where that clock starts (0 without it): what the game's
// first tick reading, and so its seed, will be. The game's finer clock,
// the system's CLOCK_MONOTONIC with its absolute sleeps, then reads and sleeps
// on the same virtual clock; SDL's own clock (CLOCK_MONOTONIC_RAW) stays real.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "harness/sdl_events.h"
#include "harness/virtual_clock.h"

namespace {

using PollFunction = int (*)(SDL_Event*);
using TicksFunction = Uint32 (*)();
using DelayFunction = void (*)(Uint32);
using GetTimeFunction = int (*)(clockid_t, timespec*);
using NanosleepFunction = int (*)(clockid_t, int, const timespec*, timespec*);

long pollRound = 0;
bool roundStarting = true;
// No close of the window as a safety net here: the runner's time limit ends a
// session whose script never ends it.
VirtualTime virtualTime = [] {
    VirtualTime time;
    time.closeAt = UINT32_MAX;
    if (const char* start = std::getenv("TALVEN_VIRTUAL_START")) {
        time.now = static_cast<std::uint32_t>(std::strtoul(start, nullptr, 10));
    }
    return time;
}();

// SDL_mixer reads the ticks on its audio thread too.
std::mutex virtualTimeLock;

bool VirtualTimeWanted() {
    static const bool wanted = std::getenv("TALVEN_VIRTUAL_TIME") != nullptr;
    return wanted;
}

// The button scheduled for this round, or -1.
int ScheduledButton(long round) {
    const char* script = std::getenv("TALVEN_PRESSES");
    while (script != nullptr && *script != '\0') {
        char* end = nullptr;
        const long at = std::strtol(script, &end, 10);
        if (end == script || *end != ':') {
            return -1;
        }
        const long button = std::strtol(end + 1, &end, 10);
        if (at == round) {
            return static_cast<int>(button);
        }
        script = (*end == ',') ? end + 1 : end;
    }
    return -1;
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (roundStarting) {
        roundStarting = false;
        ++pollRound;
        const int button = ScheduledButton(pollRound);
        if (button >= 0 && event != nullptr) {
            *event = ButtonPress(button);
            return 1;
        }
    }
    const int got = real(event);
    if (got == 0) {
        roundStarting = true;
    }
    return got;
}

extern "C" Uint32 SDL_GetTicks() {
    static const auto real = reinterpret_cast<TicksFunction>(dlsym(RTLD_NEXT, "SDL_GetTicks"));
    if (!VirtualTimeWanted()) {
        return real();
    }
    const std::lock_guard hold(virtualTimeLock);
    return ReadVirtualTicks(virtualTime);
}

extern "C" void SDL_Delay(Uint32 milliseconds) {
    static const auto real = reinterpret_cast<DelayFunction>(dlsym(RTLD_NEXT, "SDL_Delay"));
    if (VirtualTimeWanted()) {
        const std::lock_guard hold(virtualTimeLock);
        SleepVirtually(virtualTime, milliseconds);
    } else {
        real(milliseconds);
    }
}

extern "C" int clock_gettime(clockid_t clock, timespec* at) {
    static const auto real = reinterpret_cast<GetTimeFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (clock != CLOCK_MONOTONIC || !VirtualTimeWanted()) {
        return real(clock, at);
    }
    const std::lock_guard hold(virtualTimeLock);
    const std::int64_t now = ReadVirtualMonotonic(virtualTime);
    at->tv_sec = static_cast<time_t>(now / 1'000'000'000);
    at->tv_nsec = static_cast<long>(now % 1'000'000'000);
    return 0;
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
    static const auto real =
        reinterpret_cast<NanosleepFunction>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    if (clock != CLOCK_MONOTONIC || !VirtualTimeWanted()) {
        return real(clock, flags, until, left);
    }
    const std::int64_t asked = std::int64_t{until->tv_sec} * 1'000'000'000 + until->tv_nsec;
    const std::lock_guard hold(virtualTimeLock);
    const std::int64_t deadline =
        (flags & TIMER_ABSTIME) != 0 ? asked : ReadVirtualMonotonic(virtualTime) + asked;
    SleepVirtuallyUntil(virtualTime, deadline);
    return 0;
}
