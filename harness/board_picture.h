// Boards as pictures for tests: one line per row, top row (6) first, each cell
// ".." for empty or the pair as two hex digits, e.g.
//   ".. 12 31 23 10"
#pragma once

#include <string>

#include "model/game_record.h"

// Fills the board of record from a 7-line picture (other fields untouched);
// throws std::invalid_argument for a picture without exactly 35 cells.
void SetBoard(GameRecord& record, const std::string& picture);

// The board as the same kind of picture, for comparisons and failure messages.
std::string BoardPicture(const GameRecord& record);
