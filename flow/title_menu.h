// The title menu: resume, new game or quit.
#pragma once

#include "model/game_record.h"

enum MenuChoice : int { CHOICE_RESUME = 0, CHOICE_NEW_GAME = 1, CHOICE_QUIT = 2 };
constexpr int MENU_ENTRIES = 3;

// Runs menu frames until a shoulder button confirms the selection. On a
// desktop, closing the window or Escape chooses quit.
MenuChoice RunTitleMenu(GameRecord& record);
