// The hang-up of the terminal the game was started from, which becomes a
// request to quit (PollButtons) instead of ending the game unsaved.
#pragma once

// Catches the hang-up from now on (StartInput calls it).
void CatchHangUp();
// True once a hang-up has arrived.
bool HangUpReceived();
