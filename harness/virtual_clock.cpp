#include "harness/virtual_clock.h"

#include <algorithm>

#include "harness/sdl_events.h"

namespace {

bool IsDue(const ScriptedEvent& scripted, std::uint32_t now) {
    return static_cast<std::int32_t>(scripted.at - now) <= 0;
}

void PushDue(VirtualTime& time) {
    while (!time.script.empty() && IsDue(time.script.front(), time.now)) {
        Push(time.script.front().event);
        time.script.pop_front();
    }
    if (!time.closed && time.now >= time.closeAt) {
        time.closed = true;
        Push(QuitEvent());
    }
}

}  // namespace

void Schedule(VirtualTime& time, std::uint32_t at, const SDL_Event& event) {
    const auto later = std::upper_bound(
        time.script.begin(), time.script.end(), at,
        [](std::uint32_t moment, const ScriptedEvent& scripted) { return moment < scripted.at; });
    time.script.insert(later, {at, event});
}

void PressAt(VirtualTime& time, std::uint32_t at, int button) {
    Schedule(time, at, ButtonPress(button));
}

std::uint32_t ReadVirtualTicks(VirtualTime& time) {
    const std::uint32_t reading = time.now;
    ++time.reads;
    time.now += time.costPerRead;
    PushDue(time);
    return reading;
}

void SleepVirtually(VirtualTime& time, std::uint32_t milliseconds) {
    ++time.sleeps;
    time.now += milliseconds;
    PushDue(time);
    if (time.onSleep != nullptr) {
        time.onSleep(time.onSleepContext);
    }
}
