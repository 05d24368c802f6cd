#include "persistence/file_look.h"

// Windows has no bound to set: nothing in a folder of files waits as a FIFO
// does on Linux (Windows's pipes live in a namespace of their own, never
// beside the saves or data/), and a regular file's read ends on its own. So a
// bound never runs out.
WaitBound::WaitBound() = default;
WaitBound::~WaitBound() = default;
bool WaitBound::Expired() const {
    return false;
}
