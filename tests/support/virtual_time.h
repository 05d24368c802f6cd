// Virtual time and scripted presses for flow tests. Installs a clock whose
// sleeps only advance a counter; presses scheduled at a virtual millisecond are
// pushed into SDL's event queue when the clock passes that moment, the way a
// player's presses would arrive between two polls.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

struct ScriptedEvent {
    std::uint32_t at;  // virtual milliseconds
    SDL_Event event;
};

struct VirtualTime {
    std::uint32_t now = 0;
    std::uint32_t costPerRead = 0;  // added after every tick reading: simulated work
    std::uint32_t sleeps = 0;       // number of Sleep calls
    std::uint32_t reads = 0;        // number of tick readings
    std::vector<ScriptedEvent> script;
    // A safety net for scripts that fail to end the program: the window is
    // "closed" at this virtual moment. Tests check that it was not needed.
    std::uint32_t closeAt = 10 * 60 * 1000;
    bool closed = false;
};

// Installs the virtual clock until the object is destroyed.
struct VirtualClockScope {
    explicit VirtualClockScope(VirtualTime& time);
    ~VirtualClockScope();
};

SDL_Event ButtonPress(int button);
SDL_Event ButtonRelease(int button);
SDL_Event KeyPress(SDLKey key);
SDL_Event QuitEvent();

// Pushes an event into SDL's queue right now.
void Push(const SDL_Event& event);

// Schedules a button press at a virtual moment.
void PressAt(VirtualTime& time, std::uint32_t at, int button);
