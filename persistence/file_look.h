// A look at a file before the game opens it. Opening a FIFO waits for a writer
// and reading an idle pipe or terminal waits for data, both for ever; anything
// that is not a regular file (links followed) therefore counts as missing.
// The look opens nothing, so the loads that follow stay the game's only
// opens. A file swapped in between the look and the open is not caught.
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
