// TERM, INT and HUP while the game starts. SDL (from its start) and the
// hang-up handler (from the input's start) turn them into a quit request,
// which the title menu sees once start-up is done. A loader that never
// returns (a file that keeps a library reading for ever) would then keep the
// game alive whatever asked it to end. While the watch is on, such a signal
// still makes its request, and when start-up has not finished
// START_UP_GRACE_MS later, or a second such signal comes, the signal ends the
// process as if it had never been caught. No game is in play before the
// title menu: nothing is lost.
#pragma once

constexpr long START_UP_GRACE_MS = 1000;

// Takes each of the three signals that is caught now into the watch (again
// later for one whose handler came since). One still at its default already
// ends the process; an ignored one stays ignored.
void WatchStartUpSignals();

// Puts every watched signal's handler back as it was and ends the watch.
void EndStartUpWatch();
