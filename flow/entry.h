// Start-up, the outer loop between title menu and play, and the exit to the
// handheld's launcher.
#pragma once

#include "model/game_record.h"

constexpr const char* LAUNCHER_DIRECTORY = "/usr/gp2x";
constexpr const char* LAUNCHER_PATH = "/usr/gp2x/gp2xmenu";

// The exit status once the player has quit.
constexpr int STATUS_QUIT = 0;

// What StartUp reports: STATUS_STARTED when every step succeeded, else the
// failing step's status, which is then the program's exit status.
enum StartUpStatus : int {
    STATUS_STARTED = 0,
    STATUS_NO_VIDEO = -1,
    STATUS_NO_EXIT_HANDLER = -2,
    STATUS_NO_INPUT = -3,
    STATUS_NO_SOUND = -4,
};

// Registers the exit handler, then seeds rand() with the ticks since start-up
// (mixed with entropy under TALVEN_SEED=random: see StartSeed).
bool SeedAndRegisterExit();

// Shuts SDL down and replaces the process with the launcher; returns only when
// the launcher cannot be started.
void ExitToPlatformMenu();

// The launcher's part of it, without SDL_Quit: also what ends the game once
// its display is lost, where SDL_Quit would wait on the dead connection.
void StartPlatformMenu();

// The four start-up steps in order; STATUS_STARTED when all succeeded, else
// the failing step's status.
int StartUp();

// Title menu, game preparation, play and autosave until the player quits;
// returns STATUS_QUIT.
int RunOuterLoop(GameRecord& record);

// The whole program: start-up, then the outer loop.
int RunProgram(GameRecord& record);
