#include "model/board_rules.h"

#include <cstdlib>

namespace {

Cell& CellAt(GameRecord& record, int column, int row) {
    return record.board[CellIndex(column, row)];
}

// Shared body of the four moves: target is the changed coordinate as a byte,
// so stepping off the low edge wraps to 255 and is off the board too.
int MoveTo(GameRecord& record, std::uint8_t column, std::uint8_t row) {
    if (column >= BOARD_COLUMNS || row >= BOARD_ROWS) {
        return 0;
    }
    // EnterCell changes nothing when it refuses, and the cursor is written only afterwards, so a
    // refused move leaves the record as it was.
    if (!EnterCell(record, column, row)) {
        return 0;
    }
    record.cursorColumn = column;
    record.cursorRow = row;
    return 1;
}

// A take's points, as long as the score stays one a record may hold: past
// MAX_PLAUSIBLE_SCORE the game left would save an autosave that no longer
// loads. Play never gets near it in practice; loaded records can start there.
std::int32_t ScoreAfterTake(std::int32_t score) {
    return score <= MAX_PLAUSIBLE_SCORE - TAKE_POINTS ? score + TAKE_POINTS : score;
}

}  // namespace

std::int32_t RandomBelow(std::int32_t n) {
    return std::rand() % n;
}

void ResetPlayer(GameRecord& record) {
    record.cursorColumn = 0;
    record.cursorRow = 0;
    record.carriedElement = static_cast<Element>(RandomBelow(ELEMENT_COUNT));
}

Cell RandomPair(std::uint8_t kinds) {
    const auto first = static_cast<std::uint8_t>(RandomBelow(kinds));
    std::uint8_t second;
    // Redraws until the two elements differ, so kinds must be at least 2 or the loop never ends.
    // First 2 and second 1 give 0x21.
    do {
        second = static_cast<std::uint8_t>(RandomBelow(kinds));
    } while (second == first);
    return static_cast<Cell>(first * 16 + second);
}

void FillRow(GameRecord& record, std::int16_t row) {
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        CellAt(record, column, row) = RandomPair(ELEMENT_COUNT);
    }
    // Empties one random column, so a new row always has a gap that any carried element can enter.
    CellAt(record, RandomBelow(BOARD_COLUMNS), row) = 0;
}

int EnterCell(GameRecord& record, std::int16_t column, std::int16_t row) {
    Cell& cell = CellAt(record, column, row);
    if (cell == 0) {
        return 1;
    }
    const Element high = cell >> 4;
    const Element low = cell & 0x0F;
    if (record.carriedElement == high) {
        record.carriedElement = low;
    } else if (record.carriedElement == low) {
        record.carriedElement = high;
    } else {
        return 0;
    }
    cell = 0;
    record.score = ScoreAfterTake(record.score);
    return 1;
}

int CanEnterCell(const GameRecord& record, std::int16_t column, std::int16_t row) {
    const Cell cell = record.board[CellIndex(column, row)];
    return cell == 0 || (cell >> 4) == record.carriedElement ||
           (cell & 0x0F) == record.carriedElement;
}

int MoveUp(GameRecord& record) {
    return MoveTo(record, record.cursorColumn, static_cast<std::uint8_t>(record.cursorRow + 1));
}

int MoveDown(GameRecord& record) {
    return MoveTo(record, record.cursorColumn, static_cast<std::uint8_t>(record.cursorRow - 1));
}

int MoveLeft(GameRecord& record) {
    return MoveTo(record, static_cast<std::uint8_t>(record.cursorColumn - 1), record.cursorRow);
}

int MoveRight(GameRecord& record) {
    return MoveTo(record, static_cast<std::uint8_t>(record.cursorColumn + 1), record.cursorRow);
}

int ScrollStep(GameRecord& record) {
    // Ascending rows: each row is read before it is overwritten.
    for (int row = 0; row < BOARD_ROWS - 1; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            CellAt(record, column, row) = CellAt(record, column, row + 1);
        }
    }
    FillRow(record, BOARD_ROWS - 1);
    // Outside a game only the board scrolls; the cursor stays put.
    if (record.playing != 1) {
        return 1;
    }
    // The cursor moves down with its cell, so the player stays on the same empty spot.
    if (record.cursorRow > 0) {
        --record.cursorRow;
        return 1;
    }
    // From row 0 the player cannot sink further and must enter the cell that has just arrived
    // there, which may take it and score.
    if (EnterCell(record, record.cursorColumn, 0)) {
        return 1;
    }
    record.cursorRow = ROW_OFF_BOARD;
    return 0;
}

void PrepareBoard(GameRecord& record, std::int16_t steps) {
    // Each step adds one row at the top, so 3 steps on the cleared board leave rows 4 to 6 filled
    // and the starting cell empty.
    record.board.fill(0);
    for (int step = 0; step < steps; ++step) {
        ScrollStep(record);
    }
}

void NewGame(GameRecord& record) {
    ResetPlayer(record);
    PrepareBoard(record, PREPARED_ROWS);
    record.message = MESSAGE_SCORE;
    record.playing = 1;
    record.score = 0;
    record.countdown = START_INTERVAL;
    record.interval = START_INTERVAL;
}

void UpdateInterval(GameRecord& record) {
    if (record.score <= FAST_SCORE - 1) {
        // Integer division shortens the interval by 1 for every 128 points: 127 gives 70, 128
        // gives 69 and 4999 gives 31. From 5000 on it drops to 18.
        record.interval = static_cast<std::int16_t>(START_INTERVAL - record.score / 128);
    } else {
        record.interval = FAST_INTERVAL;
    }
}
