/*
 * Keeps a millisecond counter that moves only when it is read or slept on. Both paths advance the
 * counter first and then push the script events that have come due, so a poll after the call finds
 * them in SDL's queue.
 */
#include "harness/virtual_clock.h"

#include <algorithm>

#include "harness/sdl_events.h"

namespace {

bool IsDue(const ScriptedEvent& scripted, std::uint32_t now) {
    // The signed difference survives a wrap of the counter: at 5 and now 0xFFFFFFFE give 7, so not
    // yet due. The two moments must lie less than 2^31 ms apart.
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

namespace {

void Advance(VirtualTime& time, std::uint32_t milliseconds) {
    const std::uint32_t before = time.now;
    time.now += milliseconds;
    // An unsigned sum smaller than its start means the counter wrapped.
    time.wraps += time.now < before ? 1 : 0;
}

}  // namespace

std::uint32_t ReadVirtualTicks(VirtualTime& time) {
    const std::uint32_t reading = time.now;
    ++time.reads;
    Advance(time, time.costPerRead);
    PushDue(time);
    return reading;
}

void SleepVirtually(VirtualTime& time, std::uint32_t milliseconds) {
    ++time.sleeps;
    Advance(time, milliseconds);
    PushDue(time);
    if (time.onSleep != nullptr) {
        time.onSleep(time.onSleepContext);
    }
}

std::int64_t ReadVirtualMonotonic(const VirtualTime& time) {
    // With wraps 1 and now 5 this is 4294967301 ms, in nanoseconds.
    return ((std::int64_t{time.wraps} << 32) + time.now) * 1'000'000;
}

void SleepVirtuallyUntil(VirtualTime& time, std::int64_t deadline) {
    if (const std::int64_t left = deadline - ReadVirtualMonotonic(time); left > 0) {
        // Rounds up so the sleep never ends early: 1 ns left sleeps 1 ms, 1000001 ns sleeps 2.
        SleepVirtually(time, static_cast<std::uint32_t>((left + 999'999) / 1'000'000));
    }
}
