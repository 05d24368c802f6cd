// The one virtual clock of every scripted session: sleeps only advance a
// counter, so hundreds of frames run in milliseconds. Events scheduled at a
// virtual moment are pushed into SDL's queue when the clock passes it, the way
// a player's presses arrive between two polls.
//
// In-process code installs it as the game's clock with VirtualClockScope; the
// preload shim answers the real binary's SDL_GetTicks and SDL_Delay from it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "harness/sdl_events.h"

struct ScriptedEvent {
    std::uint32_t at;  // virtual milliseconds
    SDL_Event event;
};

struct VirtualTime {
    std::uint32_t now = 0;
    std::uint32_t costPerRead = 0;     // added after every tick reading: simulated work
    std::uint32_t sleeps = 0;          // number of sleeps
    std::uint32_t reads = 0;           // number of tick readings
    std::uint32_t wraps = 0;           // times `now` wrapped, for the monotonic reading
    std::deque<ScriptedEvent> script;  // in time order; see Schedule
    // A safety net for scripts that fail to end the program: the window is
    // "closed" at this virtual moment. Tests check that it was not needed.
    std::uint32_t closeAt = 10 * 60 * 1000;
    bool closed = false;
    // Called after every sleep, e.g. to act between two polls; may be null.
    void (*onSleep)(void* context) = nullptr;
    void* onSleepContext = nullptr;
};

// Adds an event to the script, after those scheduled at the same moment. Long
// scripts stay cheap: due events are taken from the front.
void Schedule(VirtualTime& time, std::uint32_t at, const SDL_Event& event);
void PressAt(VirtualTime& time, std::uint32_t at, int button);

// A tick reading and a sleep of the virtual clock.
std::uint32_t ReadVirtualTicks(VirtualTime& time);
void SleepVirtually(VirtualTime& time, std::uint32_t milliseconds);

// The same clock in nanoseconds, as the game's monotonic clock, and a sleep
// to a moment on it: whole virtual milliseconds, rounded up. A reading of
// it costs nothing, and it does not wrap.
std::int64_t ReadVirtualMonotonic(const VirtualTime& time);
void SleepVirtuallyUntil(VirtualTime& time, std::int64_t deadline);

// Installs `time` as the game's clock until the scope ends.
struct VirtualClockScope {
    explicit VirtualClockScope(VirtualTime& time);
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;
};
