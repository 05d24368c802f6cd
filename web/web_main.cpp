// The browser build's main: the desktop's, plus two entries for the page: one
// it calls when it is hidden, one when another page stored a higher best. A
// phone may end a hidden page's renderer without a word, so the game in
// progress is saved then, as leaving it would save it, while the program goes
// on.
#include <emscripten.h>

#include <cstdint>

#include "flow/entry.h"
#include "persistence/save_files.h"

namespace {
// The one game record of the program, zero at start.
GameRecord record;
}  // namespace

// Called between frames (the game sleeps in SDL_Delay or SDL_Flip then, its
// record whole). Returns 1 when a game in progress was saved.
extern "C" EMSCRIPTEN_KEEPALIVE int talven_save_game_in_progress() {
    if (record.playing != 1) {
        return 0;
    }
    GameRecord saved = record;
    saved.soundRequests = 0;  // the frame's sounds count as played
    SaveAutosave(saved);
    return 1;
}

// Called between frames with a best score that another page of the same
// site has stored: the game in progress shows it and keeps it as its best.
extern "C" EMSCRIPTEN_KEEPALIVE void talven_follow_best(std::int32_t best) {
    if (best > record.bestScore) {
        record.bestScore = best;
    }
}

int main(int, char**) {
    return RunProgram(record);
}
