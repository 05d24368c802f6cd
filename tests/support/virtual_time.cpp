/*
 * Swaps the game's clock for a counter that tick readings and delays move forward. Each move
 * pushes the scripted events now due into SDL's queue, plus a single quit event once closeAt is
 * reached. The scope keeps only a pointer to the caller's VirtualTime, which must outlive it.
 */
#include "support/virtual_time.h"

#include <algorithm>

#include "flow/clock.h"

namespace {

VirtualTime* active = nullptr;
Clock saved{};

void PushDue() {
    auto& script = active->script;
    // The signed difference survives counter wrap: at 5 with now 0xFFFFFFFE gives 7, not yet due.
    // Events due together leave in script order, not by time.
    auto due = std::stable_partition(script.begin(), script.end(), [](const ScriptedEvent& e) {
        return static_cast<std::int32_t>(e.at - active->now) <= 0;
    });
    for (auto it = script.begin(); it != due; ++it) {
        Push(it->event);
    }
    script.erase(script.begin(), due);
    if (!active->closed && active->now >= active->closeAt) {
        active->closed = true;
        Push(QuitEvent());
    }
}

std::uint32_t VirtualTicks() {
    // Taken before the cost is added: with now 100 and costPerRead 3, this returns 100.
    const std::uint32_t reading = active->now;
    ++active->reads;
    active->now += active->costPerRead;
    PushDue();
    return reading;
}

void VirtualDelay(std::uint32_t milliseconds) {
    ++active->sleeps;
    active->now += milliseconds;
    PushDue();
}

}  // namespace

VirtualClockScope::VirtualClockScope(VirtualTime& time) {
    active = &time;
    saved = gameClock;
    gameClock = Clock{VirtualTicks, VirtualDelay};
}

VirtualClockScope::~VirtualClockScope() {
    gameClock = saved;
    // Scopes must not overlap, as no earlier pointer is restored.
    active = nullptr;
}

SDL_Event ButtonPress(int button) {
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.type = SDL_JOYBUTTONDOWN;
    event.jbutton.which = 0;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = SDL_PRESSED;
    return event;
}

SDL_Event ButtonRelease(int button) {
    SDL_Event event = ButtonPress(button);
    event.type = event.jbutton.type = SDL_JOYBUTTONUP;
    event.jbutton.state = SDL_RELEASED;
    return event;
}

SDL_Event KeyPress(SDLKey key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event QuitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

void Push(const SDL_Event& event) {
    // SDL_PushEvent takes a non-const pointer.
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
}

void PressAt(VirtualTime& time, std::uint32_t at, int button) {
    time.script.push_back({at, ButtonPress(button)});
}
