// Kept apart from the clock itself, which the preload shim links without the
// game library.
#include "flow/clock.h"
#include "harness/virtual_clock.h"

namespace {

VirtualTime* active = nullptr;
Clock saved{};

std::uint32_t ActiveTicks() {
    return ReadVirtualTicks(*active);
}

void ActiveDelay(std::uint32_t milliseconds) {
    SleepVirtually(*active, milliseconds);
}

std::int64_t ActiveMonotonic() {
    return ReadVirtualMonotonic(*active);
}

void ActiveSleepUntil(std::int64_t deadline) {
    SleepVirtuallyUntil(*active, deadline);
}

}  // namespace

VirtualClockScope::VirtualClockScope(VirtualTime& time) {
    active = &time;
    saved = gameClock;
    gameClock = Clock{ActiveTicks, ActiveDelay, ActiveMonotonic, ActiveSleepUntil};
}

VirtualClockScope::~VirtualClockScope() {
    gameClock = saved;
    active = nullptr;
}
