#include "devices/hang_up.h"

#include <signal.h>

#include <csignal>

#include "persistence/file_calls.h"

namespace {

// Set by the hang-up signal, which may arrive on any thread at any moment;
// PollButtons turns it into a quit request.
volatile std::sig_atomic_t hangUpReceived = 0;

void OnHangUp(int) {
    hangUpReceived = 1;
}

}  // namespace

// Closing the terminal the game was started from sends SIGHUP, which would
// kill the game and lose a game in progress. SDL turns SIGINT and SIGTERM into
// a quit request; the hang-up becomes one too. A hang-up that was ignored
// when the game started (as nohup does) stays ignored. Like SDL's handlers of
// SIGINT and SIGTERM it is installed without SA_RESTART: a call that waits
// (an open of a FIFO) is interrupted, so the request is seen.
void CatchHangUp() {
    CatchSignalAtDefault(SIGHUP, OnHangUp, false);
}

bool HangUpReceived() {
    return hangUpReceived != 0;
}
