// A look at a file before the game opens it, and a bound on how long an open
// or a read may wait. Opening a FIFO waits for a writer and reading an idle
// pipe or terminal waits for data, both for ever; anything that is not a
// regular file (links followed) therefore counts as missing. The look opens
// nothing, so the loads that follow stay the game's only opens. A file swapped
// in between the look and the open, or a "regular" file whose read waits (such
// as /proc/kmsg), is caught by the bound instead.
#pragma once

#include <cstdint>

struct FileLook {
    bool exists;   // something is there, links followed
    bool regular;  // and it is a regular file
    std::uint64_t size;
};

FileLook LookAtFile(const char* path);

// True when the path leads to something that is there but is no regular file.
bool IsThereButNoFile(const char* path);

// While one lives, a call of this thread that still waits WAIT_BOUND_MS after
// the bound began is interrupted (EINTR), and so is every later wait, every
// WAIT_BOUND_REPEAT_MS, until the bound ends: the open or read then fails as
// for a missing file. Bounds nest; only the outermost one counts. Nothing
// happens to calls that do not wait.
constexpr long WAIT_BOUND_MS = 1000;
constexpr long WAIT_BOUND_REPEAT_MS = 100;

struct WaitBound {
    WaitBound();
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

    // True once the bound has run out: a short read since then was cut off.
    bool Expired() const;
};
