// The whole state of a game in one 64-byte record. Its byte image is also the
// autosave file, so the layout below is a file format: offsets, widths and the
// filler bytes all matter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using Element = std::uint8_t;  // element kind 0 to 3
using Cell = std::uint8_t;     // 0 empty, else high nibble first element, low nibble second

constexpr int BOARD_COLUMNS = 5;
constexpr int BOARD_ROWS = 7;
constexpr int BOARD_CELLS = BOARD_COLUMNS * BOARD_ROWS;
constexpr int ELEMENT_COUNT = 4;
constexpr int TAKE_POINTS = 10;

// Sound request bits in soundRequests; model/sound_effects.h says which
// effect each starts.
constexpr std::uint32_t SOUND_TAKE = 0x02;
constexpr std::uint32_t SOUND_REFUSED = 0x04;
constexpr std::uint32_t SOUND_SCROLL = 0x08;
constexpr std::uint32_t SOUND_WARNING = 0x10;

// Which status text the renderer shows.
constexpr std::uint8_t MESSAGE_SCORE = 0;
constexpr std::uint8_t MESSAGE_GAME_OVER = 1;
constexpr std::uint8_t MESSAGE_NEW_BEST = 2;

// cursorRow once a scroll has pushed the player off the bottom of the board.
constexpr std::uint8_t ROW_OFF_BOARD = 255;

struct GameRecord {
    std::uint8_t cursorColumn;
    std::uint8_t cursorRow;
    std::uint8_t carriedElement;
    std::uint8_t filler3;
    std::array<Cell, BOARD_CELLS> board;  // column by column: board[column * 7 + row]
    std::uint8_t filler39;
    std::int32_t score;
    std::int32_t bestScore;
    std::int16_t countdown;
    std::int16_t interval;
    std::uint8_t playing;
    std::array<std::uint8_t, 3> filler53;
    std::uint32_t soundRequests;
    std::uint8_t message;
    std::array<std::uint8_t, 3> filler61;
};

constexpr std::size_t RECORD_SIZE = 64;
static_assert(sizeof(GameRecord) == RECORD_SIZE);
static_assert(offsetof(GameRecord, cursorColumn) == 0);
static_assert(offsetof(GameRecord, cursorRow) == 1);
static_assert(offsetof(GameRecord, carriedElement) == 2);
static_assert(offsetof(GameRecord, filler3) == 3);
static_assert(offsetof(GameRecord, board) == 4);
static_assert(offsetof(GameRecord, filler39) == 39);
static_assert(offsetof(GameRecord, score) == 40);
static_assert(offsetof(GameRecord, bestScore) == 44);
static_assert(offsetof(GameRecord, countdown) == 48);
static_assert(offsetof(GameRecord, interval) == 50);
static_assert(offsetof(GameRecord, playing) == 52);
static_assert(offsetof(GameRecord, filler53) == 53);
static_assert(offsetof(GameRecord, soundRequests) == 56);
static_assert(offsetof(GameRecord, message) == 60);
static_assert(offsetof(GameRecord, filler61) == 61);

using RecordImage = std::array<std::uint8_t, RECORD_SIZE>;

// Board byte of (column, row); coordinates must lie on the board.
constexpr int CellIndex(int column, int row) {
    return column * BOARD_ROWS + row;
}

// The record's 64-byte little-endian image and back, on any host byte order.
RecordImage ImageOfRecord(const GameRecord& record);
GameRecord RecordFromImage(const RecordImage& image);

// True for 0 and for the twelve pair values (two different elements 0 to 3).
bool IsValidCell(Cell cell);

// The highest score a plausible record holds, and so the highest a take
// raises the score to: a game reaching it would have run for weeks.
constexpr std::int32_t MAX_PLAUSIBLE_SCORE = 1'000'000'000;

// True when the record is one the game itself can reach: a game in progress or
// a finished game, with every field inside its range.
bool IsPlausibleRecord(const GameRecord& record);
