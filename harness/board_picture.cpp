/*
 * Both functions go through the cells from the top row down and from left to right, so what
 * BoardPicture writes, SetBoard reads back into the same places.
 */
#include "harness/board_picture.h"

#include <sstream>
#include <stdexcept>

void SetBoard(GameRecord& record, const std::string& picture) {
    std::istringstream lines(picture);
    std::string token;
    int index = 0;
    // Any white space separates cells; rows come from the count alone, not from line ends. Cells
    // are stored as they are read, so a throw leaves the earlier ones changed.
    while (lines >> token) {
        if (index >= BOARD_CELLS) {
            throw std::invalid_argument("too many cells in a board picture");
        }
        // With 7 rows of 5, index 7 gives row 6 - 1 = 5 and column 2.
        const int row = BOARD_ROWS - 1 - index / BOARD_COLUMNS;
        const int column = index % BOARD_COLUMNS;
        record.board[CellIndex(column, row)] =
            token == ".." ? 0 : static_cast<Cell>(std::stoi(token, nullptr, 16));
        ++index;
    }
    if (index != BOARD_CELLS) {
        throw std::invalid_argument("a board picture has 7 rows of 5 cells");
    }
}

std::string BoardPicture(const GameRecord& record) {
    static const char* hex = "0123456789abcdef";
    // The picture opens with a newline, so a text compared with it must too.
    std::string picture = "\n";
    for (int row = BOARD_ROWS - 1; row >= 0; --row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const Cell cell = record.board[CellIndex(column, row)];
            if (column > 0) {
                picture += ' ';
            }
            if (cell == 0) {
                picture += "..";
            } else {
                picture += hex[cell >> 4];
                picture += hex[cell & 0x0F];
            }
        }
        picture += '\n';
    }
    return picture;
}
