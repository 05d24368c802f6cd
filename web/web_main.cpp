// The browser build's main: the desktop's, plus one entry the page calls when
// it is hidden. A phone may end a hidden page's renderer without a word, so
// the game in progress is saved then, as leaving it would save it, while the
// program goes on.
#include <emscripten.h>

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

int main(int, char**) {
    return RunProgram(record);
}
