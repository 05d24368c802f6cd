#include "flow/entry.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/pacing.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "presentation/video.h"

bool SeedAndRegisterExit() {
    std::atexit(ExitToPlatformMenu);
    std::srand(SDL_GetTicks());
    return true;
}

void ExitToPlatformMenu() {
    SDL_Quit();
    [[maybe_unused]] const int ignored = chdir(LAUNCHER_DIRECTORY);
    execl(LAUNCHER_PATH, LAUNCHER_PATH, static_cast<char*>(nullptr));
}

int StartUp() {
    if (!StartVideo()) {
        return STATUS_NO_VIDEO;
    }
    if (!SeedAndRegisterExit()) {
        return STATUS_NO_EXIT_HANDLER;
    }
    if (!StartInput()) {
        return STATUS_NO_INPUT;
    }
    if (!StartSound()) {
        return STATUS_NO_SOUND;
    }
    return STATUS_STARTED;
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
        if (RunPlayLoop(record) == 1) {
            SaveAutosave(record);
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
