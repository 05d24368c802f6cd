#include "reliability/real_binary.h"

#include <cstdlib>

#include "model/board_rules.h"

GameRecord EndingGame() {
    GameRecord record{};
    std::srand(11);
    NewGame(record);
    const int carried = record.carriedElement;
    auto pair = [](int first, int second) {
        return static_cast<Cell>(first % ELEMENT_COUNT * 16 + second % ELEMENT_COUNT);
    };
    record.board[CellIndex(1, 0)] = pair(carried, carried + 1);      // taken
    record.board[CellIndex(2, 0)] = pair(carried + 2, carried + 3);  // refused
    record.board[CellIndex(1, 1)] = pair(carried + 2, carried + 3);  // scrolls onto the player
    record.score = ENDING_SCORE - TAKE_POINTS;
    record.countdown = 9;
    return record;
}

GameRecord LongGame() {
    GameRecord record{};
    std::srand(7);
    NewGame(record);
    // A new game leaves rows 0 to 3 empty until its first scroll, so no seed
    // can make a new game look like this one.
    record.board[CellIndex(BOARD_COLUMNS - 1, 2)] = 0x12;
    return record;
}

// Polls are the times the game drains its event queue: one a menu frame and
// one a play frame. The game of EndingGame ends at the ninth play frame.
const char* const PLAY_TO_THE_END = "3:10,4:6,5:6,15:11,17:2,19:10";
const char* const LEAVE_A_GAME = "3:10,9:11,13:2,15:10";
const char* const BOTH_SAVES = "3:10,4:6,5:6,15:11,17:6,19:10,25:11,27:2,29:10";
