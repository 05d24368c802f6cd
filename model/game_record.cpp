/*
 * Converts a game record to its 64-byte image and back, and judges whether a record's values fit
 * together. Both conversions use the same fixed offsets, so a change to one needs the same change
 * in the other. Reading an image accepts any bytes; plausibility is a separate call, which checks
 * single fields first and then what must hold for a running or a finished game.
 */
#include "model/game_record.h"

#include <cstring>

#include "model/board_rules.h"
#include "model/little_endian.h"
#include "model/sound_effects.h"

namespace {

bool BoardIsValid(const GameRecord& record) {
    for (const Cell cell : record.board) {
        if (!IsValidCell(cell)) {
            return false;
        }
    }
    return true;
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

}  // namespace

// Filler bytes are copied too, so an image read into a record and written out again comes back
// byte for byte.
RecordImage ImageOfRecord(const GameRecord& record) {
    RecordImage image{};
    image[0] = record.cursorColumn;
    image[1] = record.cursorRow;
    image[2] = record.carriedElement;
    image[3] = record.filler3;
    std::memcpy(&image[4], record.board.data(), BOARD_CELLS);
    image[39] = record.filler39;
    WriteLittleEndian(&image[40], static_cast<std::uint32_t>(record.score), 4);
    WriteLittleEndian(&image[44], static_cast<std::uint32_t>(record.bestScore), 4);
    WriteLittleEndian(&image[48], static_cast<std::uint16_t>(record.countdown), 2);
    WriteLittleEndian(&image[50], static_cast<std::uint16_t>(record.interval), 2);
    image[52] = record.playing;
    std::memcpy(&image[53], record.filler53.data(), 3);
    WriteLittleEndian(&image[56], record.soundRequests, 4);
    image[60] = record.message;
    std::memcpy(&image[61], record.filler61.data(), 3);
    return image;
}

GameRecord RecordFromImage(const RecordImage& image) {
    GameRecord record{};
    record.cursorColumn = image[0];
    record.cursorRow = image[1];
    record.carriedElement = image[2];
    record.filler3 = image[3];
    std::memcpy(record.board.data(), &image[4], BOARD_CELLS);
    record.filler39 = image[39];
    record.score = static_cast<std::int32_t>(ReadLittleEndian(&image[40], 4));
    record.bestScore = static_cast<std::int32_t>(ReadLittleEndian(&image[44], 4));
    // The narrowing cast restores the sign: bytes FF FF read as 65535 and become -1, which the
    // range check then refuses.
    record.countdown = static_cast<std::int16_t>(ReadLittleEndian(&image[48], 2));
    record.interval = static_cast<std::int16_t>(ReadLittleEndian(&image[50], 2));
    record.playing = image[52];
    std::memcpy(record.filler53.data(), &image[53], 3);
    record.soundRequests = ReadLittleEndian(&image[56], 4);
    record.message = image[60];
    std::memcpy(record.filler61.data(), &image[61], 3);
    return record;
}

// Zero needs its own case, since its equal nibbles would fail the last test. 0x12 passes (1 and
// 2), 0x11 fails as a pair of equals, and 0x40 fails because 4 is no element.
bool IsValidCell(Cell cell) {
    if (cell == 0) {
        return true;
    }
    const int high = cell >> 4;
    const int low = cell & 0x0F;
    return high < ELEMENT_COUNT && low < ELEMENT_COUNT && high != low;
}

bool IsPlausibleRecord(const GameRecord& record) {
    if (record.cursorColumn >= BOARD_COLUMNS || record.carriedElement >= ELEMENT_COUNT ||
        !BoardIsValid(record) || !InRange(record.score, 0, MAX_PLAUSIBLE_SCORE) ||
        (record.soundRequests & ~SOUND_REQUEST_BITS) != 0 ||
        !InRange(record.countdown, 1, START_INTERVAL) ||
        !InRange(record.interval, FAST_INTERVAL, START_INTERVAL)) {
        return false;
    }
    // The row test must come before the board lookup: row 255 would index far past the 35 cells.
    // The column was already checked above.
    if (record.playing == 1) {
        // A game in progress: the player stands on the board, on an empty cell.
        return record.cursorRow < BOARD_ROWS && record.message == MESSAGE_SCORE &&
               record.board[CellIndex(record.cursorColumn, record.cursorRow)] == 0;
    }
    // A finished game: the player was pushed off and the end message is set.
    return record.playing == 0 && record.cursorRow == ROW_OFF_BOARD &&
           (record.message == MESSAGE_GAME_OVER || record.message == MESSAGE_NEW_BEST);
}
