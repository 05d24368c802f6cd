#include "devices/hang_up.h"

// Windows has no hang-up: the game is a windowed program without a terminal,
// and the end of a session reaches it as the window's close, which SDL turns
// into the quit request that saves a game in progress.
void CatchHangUp() {}

bool HangUpReceived() {
    return false;
}
