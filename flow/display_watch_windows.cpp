#include "flow/display_watch.h"

// Windows has no display connection to lose: the window belongs to the
// system's own window manager, and a session that ends closes it, which SDL
// reports as a quit request (a game in progress is then saved as on leaving
// it). Nor has it SIGPIPE to put back.
bool WatchDisplay(DisplayLostHandler) {
    return false;
}

void RestoreBrokenPipes() {}
