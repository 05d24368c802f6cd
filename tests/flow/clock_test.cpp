#include "flow/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The browser's schedule on SDL's ticks: a clock whose first sleep ends one
// millisecond early, as a tick counter that is late by one would show it,
// sleeps the last millisecond too.
std::int64_t shortClockNow = 0;
int shortClockSleeps = 0;
std::int64_t ShortNow() {
    return shortClockNow;
}
void ShortDelay(std::uint32_t milliseconds) {
    shortClockNow += (shortClockSleeps++ == 0 ? milliseconds - 1 : milliseconds) * NS_PER_MS;
}

TEST(TickSchedule, ASleepToADeadlineChecksAgainAfterEachDelay) {
    struct Case {
        std::int64_t now, deadline;
        int sleeps;
        std::int64_t ends;
    };
    for (const Case c : {Case{1000 * NS_PER_MS, 1060 * NS_PER_MS, 2, 1060 * NS_PER_MS},
                         Case{1000 * NS_PER_MS, 1000 * NS_PER_MS + 1, 2, 1001 * NS_PER_MS},
                         Case{1000 * NS_PER_MS, 1000 * NS_PER_MS, 0, 1000 * NS_PER_MS},
                         Case{1000 * NS_PER_MS, 900 * NS_PER_MS, 0, 1000 * NS_PER_MS}}) {
        shortClockNow = c.now;
        shortClockSleeps = 0;
        SleepUntilOnTicks(c.deadline, ShortNow, ShortDelay);
        EXPECT_EQ(shortClockSleeps, c.sleeps) << c.deadline;
        EXPECT_EQ(shortClockNow, c.ends) << c.deadline;
    }
}

}  // namespace
