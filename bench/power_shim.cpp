// Preloaded by scripts/power.sh into the program it measures: the real game or
// a floor program. It takes every SDL_Flip's moment and, when asked, plays a
// player at the buttons. Settings, from the environment:
//   TALVEN_POWER_LOG=FILE   at exit, one line per flip, "F CALL RETURN", one
//                           per SDL_Delay, "S START END MS", one per sleep
//                           of the main thread to a CLOCK_MONOTONIC moment,
//                           "A START END DEADLINE", and one per
//                           measured press, "D PRESSED SHOWN" (ns on
//                           CLOCK_MONOTONIC; MS the sleep asked for)
//   TALVEN_POWER_ENTER=1    a press of L arrives with the third event poll:
//                           the game's title menu confirms "resume", which
//                           without an autosave starts a new game
//   TALVEN_POWER_PRESS_MS=N a press of right or left (in turn) arrives every N
//                           to 2N ms; the first flip whose picture differs from
//                           the one shown before it arrived ends its delay
// A press "arrives" at a moment of its own and is handed out by the first poll
// after that moment, as SDL's queue would hand out a press made between two
// polls. The flips are kept in static storage and written only at exit, so the
// measured process does no extra work beyond two clock readings per flip and
// per sleep (and, for the delay, a hash of the screen per flip). Only the main
// thread flips and sleeps through SDL here; absolute sleeps of other threads
// are not logged.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/monotonic_clock.h"
#include "devices/handheld_button.h"
#include "harness/sdl_events.h"

namespace {

using FlipFunction = int (*)(SDL_Surface*);
using PollFunction = int (*)(SDL_Event*);
using DelayFunction = void (*)(Uint32);

constexpr std::size_t MAX_FLIPS = 1 << 20;
constexpr std::size_t MAX_DELAYS = 1 << 14;

struct Stamp {
    std::int64_t first;
    std::int64_t second;
};

Stamp flips[MAX_FLIPS];
std::size_t flipCount = 0;
struct Sleep {
    std::int64_t start;
    std::int64_t end;
    std::int64_t asked;  // ms for SDL_Delay; the deadline (ns) for an absolute sleep
    bool absolute;
};
Sleep sleeps[MAX_FLIPS];
std::size_t sleepCount = 0;
Stamp delays[MAX_DELAYS];
std::size_t delayCount = 0;

// The press being measured: when it arrived, whether a poll handed it out,
// and the picture on the screen before it did.
struct Press {
    std::int64_t period = 0;  // ns; 0: no presses
    std::int64_t due = 0;
    bool handedOut = false;
    std::uint64_t pictureBefore = 0;
    std::uint64_t lastPicture = 0;
    std::uint32_t random = 12345;
    int count = 0;
};
Press press;

long pollRound = 0;
bool roundStarting = true;
bool enterPlay = false;

// A fresh moment in [period, 2 * period) after `from`: every phase of a
// frame or pass is met alike.
std::int64_t NextDue(std::int64_t from) {
    press.random = press.random * 1103515245u + 12345u;
    const auto fraction = static_cast<double>(press.random >> 8) / static_cast<double>(1 << 24);
    return from + press.period +
           static_cast<std::int64_t>(fraction * static_cast<double>(press.period));
}

std::uint64_t PictureHash(const SDL_Surface* screen) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto rowBytes = static_cast<std::size_t>(screen->w * screen->format->BytesPerPixel);
    for (int y = 0; y < screen->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
        std::size_t x = 0;
        for (; x + 8 <= rowBytes; x += 8) {
            std::uint64_t word;
            std::memcpy(&word, row + x, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; x < rowBytes; ++x) {
            hash = (hash ^ row[x]) * 1099511628211ull;
        }
    }
    return hash;
}

void WriteLog() {
    const char* path = std::getenv("TALVEN_POWER_LOG");
    if (path == nullptr) {
        return;
    }
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < flipCount; ++i) {
        std::fprintf(out, "F %lld %lld\n", static_cast<long long>(flips[i].first),
                     static_cast<long long>(flips[i].second));
    }
    for (std::size_t i = 0; i < sleepCount; ++i) {
        std::fprintf(out, "%s %lld %lld %lld\n", sleeps[i].absolute ? "A" : "S",
                     static_cast<long long>(sleeps[i].start), static_cast<long long>(sleeps[i].end),
                     static_cast<long long>(sleeps[i].asked));
    }
    for (std::size_t i = 0; i < delayCount; ++i) {
        std::fprintf(out, "D %lld %lld\n", static_cast<long long>(delays[i].first),
                     static_cast<long long>(delays[i].second));
    }
    std::fclose(out);
}

__attribute__((constructor)) void ReadSettings() {
    const char* enter = std::getenv("TALVEN_POWER_ENTER");
    enterPlay = enter != nullptr && std::strcmp(enter, "1") == 0;
    if (const char* every = std::getenv("TALVEN_POWER_PRESS_MS"); every != nullptr) {
        press.period = std::atoll(every) * 1000000;
    }
    std::atexit(WriteLog);
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (roundStarting && event != nullptr) {
        roundStarting = false;
        ++pollRound;
        if (enterPlay && pollRound == 3) {
            *event = ButtonPress(BUTTON_L);
            return 1;
        }
        if (press.period > 0 && !press.handedOut && press.due != 0 && NowNs() >= press.due) {
            press.handedOut = true;
            press.pictureBefore = press.lastPicture;
            *event = ButtonPress(press.count++ % 2 == 0 ? BUTTON_RIGHT : BUTTON_LEFT);
            return 1;
        }
    }
    const int got = real(event);
    if (got == 0) {
        roundStarting = true;
    }
    return got;
}

extern "C" int SDL_Flip(SDL_Surface* screen) {
    static const auto real = reinterpret_cast<FlipFunction>(dlsym(RTLD_NEXT, "SDL_Flip"));
    const std::int64_t called = NowNs();
    const int status = real(screen);
    const std::int64_t returned = NowNs();
    if (flipCount < MAX_FLIPS) {
        flips[flipCount++] = {called, returned};
    }
    if (press.period > 0 && screen != nullptr) {
        press.lastPicture = PictureHash(screen);
        if (press.due == 0) {
            press.due = NextDue(returned);
        } else if (press.handedOut && press.lastPicture != press.pictureBefore) {
            if (delayCount < MAX_DELAYS) {
                delays[delayCount++] = {press.due, returned};
            }
            press.handedOut = false;
            press.due = NextDue(returned);
        }
    }
    return status;
}

extern "C" void SDL_Delay(Uint32 milliseconds) {
    static const auto real = reinterpret_cast<DelayFunction>(dlsym(RTLD_NEXT, "SDL_Delay"));
    const std::int64_t start = NowNs();
    real(milliseconds);
    if (sleepCount < MAX_FLIPS) {
        sleeps[sleepCount++] = {start, NowNs(), milliseconds, false};
    }
}

using NanosleepFunction = int (*)(clockid_t, int, const timespec*, timespec*);

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
    static const auto real =
        reinterpret_cast<NanosleepFunction>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    const std::int64_t start = NowNs();
    const int status = real(clock, flags, until, left);
    if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0 && gettid() == getpid() &&
        sleepCount < MAX_FLIPS) {
        sleeps[sleepCount++] = {start, NowNs(),
                                std::int64_t{until->tv_sec} * 1'000'000'000 + until->tv_nsec, true};
    }
    return status;
}
