#include "flow/entry.h"

#include <SDL.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/display_watch.h"
#include "flow/pacing.h"
#include "flow/play_loop.h"
#include "flow/start_seed.h"
#include "flow/title_menu.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "presentation/sdl_start.h"
#include "presentation/start_signals.h"

namespace {

// The record of the play run under way, and the thread that plays it: what
// the one save made outside the outer loop needs, when the display is lost.
const GameRecord* recordInPlay = nullptr;
pthread_t gameThread;

// Saves a game in progress as leaving it would, then starts the launcher as
// the exit handler does, or else ends the process at once: no exit handler
// may run, since SDL_Quit would talk to the dead display.
// The record is whole whenever SDL can meet the lost connection, at the poll
// that begins a frame or at the flip after its update, but only on the game's
// own thread.
void EndOnLostDisplay() {
    if (recordInPlay != nullptr && recordInPlay->playing == 1 &&
        pthread_equal(pthread_self(), gameThread)) {
        GameRecord saved = *recordInPlay;
        saved.soundRequests = 0;  // the frame's sounds count as played
        SaveAutosave(saved);
    }
    FinishPendingBestScore();
    StartPlatformMenu();  // what the exit handler does after SDL_Quit
    _exit(DISPLAY_LOST_STATUS);
}

}  // namespace

bool SeedAndRegisterExit() {
    std::atexit(ExitToPlatformMenu);
    std::srand(StartSeed(SDL_GetTicks()));
    return true;
}

void ExitToPlatformMenu() {
    // A best that another copy's lock kept from the file gets its last chance.
    FinishPendingBestScore();
    SDL_Quit();
    StartPlatformMenu();
}

void StartPlatformMenu() {
    RestoreBrokenPipes();
    [[maybe_unused]] const int ignored = chdir(LAUNCHER_DIRECTORY);
    execl(LAUNCHER_PATH, LAUNCHER_PATH, static_cast<char*>(nullptr));
}

namespace {

int RunStartUpSteps() {
    if (!StartVideo()) {
        return STATUS_NO_VIDEO;
    }
    gameThread = pthread_self();
    WatchDisplay(EndOnLostDisplay);
    if (!SeedAndRegisterExit()) {
        return STATUS_NO_EXIT_HANDLER;
    }
    if (!StartInput()) {
        return STATUS_NO_INPUT;
    }
    WatchStartUpSignals();  // the hang-up is caught from the input's start
    if (!StartSound()) {
        return STATUS_NO_SOUND;
    }
    return STATUS_STARTED;
}

}  // namespace

int StartUp() {
    const int status = RunStartUpSteps();
    EndStartUpWatch();
    return status;
}

int RunOuterLoop(GameRecord& record) {
    for (;;) {
        switch (RunTitleMenu(record)) {
            case CHOICE_RESUME:
                if (!LoadAutosave(record)) {
                    NewGame(record);
                }
                break;
            case CHOICE_NEW_GAME:
                NewGame(record);
                break;
            case CHOICE_QUIT:
                return STATUS_QUIT;
        }
        LoadBestScore(record);
        recordInPlay = &record;
        const std::uint8_t result = RunPlayLoop(record);
        recordInPlay = nullptr;
        if (result == 1) {
            SaveAutosave(record);
        } else {
            WritePendingBestScore();
        }
        // Closing the window mid-game ends the program once the game is saved.
        if (QuitRequested()) {
            return STATUS_QUIT;
        }
    }
}

int RunProgram(GameRecord& record) {
    if (const int status = StartUp(); status != STATUS_STARTED) {
        return status;
    }
    StartPacing();
    return RunOuterLoop(record);
}
