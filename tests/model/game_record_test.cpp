/*
 * Pins the byte layout of a saved game record and the checks that decide whether a record is
 * believable. Records are turned into images and compared with bytes worked out by hand, and an
 * arbitrary image is sent through a record and back. The later tests change one aspect of a valid
 * new game at a time, to find where the cell and record checks switch from accepting to refusing.
 */
#include "model/game_record.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/board_rules.h"

namespace {

// The fields are checked at literal offsets, so reordering or resizing a member fails here instead
// of making existing saves unreadable.
TEST(GameRecordImage, NewGameBytesStandWhereTheFileFormatPutsThem) {
    GameRecord record{};
    std::srand(7);
    NewGame(record);
    const RecordImage image = ImageOfRecord(record);

    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[2], record.carriedElement);
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        for (int row = 0; row < 4; ++row) {
            // The board starts at byte 4 and is stored column by column, seven rows each. A new
            // game fills rows 4 to 6, so rows 0 to 3 must be zero.
            EXPECT_EQ(image[4 + column * 7 + row], 0) << "column " << column << " row " << row;
        }
    }
    for (int offset = 40; offset < 44; ++offset) {
        EXPECT_EQ(image[offset], 0);
    }
    // 0x46 is 70, the starting value of both countdown and interval, each stored in two bytes with
    // the low byte first.
    EXPECT_EQ(image[48], 0x46);
    EXPECT_EQ(image[49], 0x00);
    EXPECT_EQ(image[50], 0x46);
    EXPECT_EQ(image[51], 0x00);
    EXPECT_EQ(image[52], 1);
    EXPECT_EQ(image[60], 0);
}

// Board offsets are 4 + column * 7 + row: 4 + 7 + 0 = 11 and 4 + 28 + 6 = 38. Negative values are
// two's complement, so -2 becomes FE FF FF FF and the 16-bit -3 becomes FD FF.
TEST(GameRecordImage, FieldsAreLittleEndianAtTheirOffsets) {
    GameRecord record{};
    record.score = 10;
    record.bestScore = -2;
    record.countdown = -3;
    record.interval = 0x1234;
    record.soundRequests = 0x01020304;
    record.board[CellIndex(1, 0)] = 0x12;
    record.board[CellIndex(4, 6)] = 0x31;
    const RecordImage image = ImageOfRecord(record);

    const RecordImage expected = [] {
        RecordImage bytes{};
        bytes[11] = 0x12;  // column 1, row 0
        bytes[38] = 0x31;  // column 4, row 6: the last board byte
        bytes[40] = 0x0A;  // score 10
        bytes[44] = 0xFE, bytes[45] = 0xFF, bytes[46] = 0xFF, bytes[47] = 0xFF;
        bytes[48] = 0xFD, bytes[49] = 0xFF;
        bytes[50] = 0x34, bytes[51] = 0x12;
        bytes[56] = 0x04, bytes[57] = 0x03, bytes[58] = 0x02, bytes[59] = 0x01;
        return bytes;
    }();
    // Comparing whole images also proves that no other byte, filler included, was written.
    EXPECT_EQ(image, expected);
}

TEST(GameRecordImage, AnyImageRoundTripsFillerBytesIncluded) {
    RecordImage image;
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Multiplying by an odd number modulo 256 gives each of the 64 positions its own value, so
        // two swapped bytes cannot go unnoticed.
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    // The conversion does not judge values; that is left to IsPlausibleRecord, so even nonsense
    // must come back unchanged.
    const GameRecord record = RecordFromImage(image);
    EXPECT_EQ(record.filler3, image[3]);
    EXPECT_EQ(record.filler39, image[39]);
    EXPECT_EQ(record.filler61[2], image[63]);
    EXPECT_EQ(ImageOfRecord(record), image);
}

TEST(GameRecordImage, ZeroRecordShowsTheScoreAndIsNotPlaying) {
    const GameRecord record{};
    EXPECT_EQ(record.message, MESSAGE_SCORE);
    EXPECT_EQ(record.playing, 0);
    // Zero must stand for the score message and for not playing, otherwise a cleared record and a
    // cleared image would differ.
    EXPECT_EQ(ImageOfRecord(record), RecordImage{});
}

TEST(Cells, ExactlyTwelvePairValuesAreValid) {
    int pairs = 0;
    // Starts at 1 because 0 is the empty cell, valid but no pair. Four elements in two different
    // digits make 4 * 3 = 12 pairs.
    for (int value = 1; value < 256; ++value) {
        pairs += IsValidCell(static_cast<Cell>(value)) ? 1 : 0;
    }
    EXPECT_EQ(pairs, 12);
    EXPECT_TRUE(IsValidCell(0));
    for (const Cell cell :
         {0x01, 0x02, 0x03, 0x10, 0x12, 0x13, 0x20, 0x21, 0x23, 0x30, 0x31, 0x32}) {
        EXPECT_TRUE(IsValidCell(cell)) << std::hex << int{cell};
    }
    // 0x11 repeats an element; the others contain a digit above 3.
    for (const Cell cell : {0x11, 0x04, 0x40, 0xFF}) {
        EXPECT_FALSE(IsValidCell(cell)) << std::hex << int{cell};
    }
}

// A game in progress with the player on an empty cell of the top row.
GameRecord PlayingRecord() {
    GameRecord record{};
    // With the seed fixed, each call returns the same record, so an accepted and a refused copy
    // differ only by the change applied.
    std::srand(3);
    NewGame(record);
    return record;
}

// The ranges are judged apart from each other: the fastest interval is accepted at score 0,
// although UpdateInterval would give 70 there.
TEST(PlausibleRecords, EachRangeEndsExactlyAtItsBound) {
    using Change = void (*)(GameRecord&);
    // Two edits of the same field, one on each side of the limit.
    struct Bound {
        const char* name;
        Change lastAccepted;
        Change firstRefused;
    };
    const Bound bounds[] = {
        {"score", [](GameRecord& r) { r.score = MAX_PLAUSIBLE_SCORE; },
         [](GameRecord& r) { r.score = MAX_PLAUSIBLE_SCORE + 1; }},
        {"score low", [](GameRecord& r) { r.score = 0; }, [](GameRecord& r) { r.score = -1; }},
        {"countdown low", [](GameRecord& r) { r.countdown = 1; },
         [](GameRecord& r) { r.countdown = 0; }},
        {"countdown high", [](GameRecord& r) { r.countdown = START_INTERVAL; },
         [](GameRecord& r) { r.countdown = START_INTERVAL + 1; }},
        {"interval low", [](GameRecord& r) { r.interval = FAST_INTERVAL; },
         [](GameRecord& r) { r.interval = FAST_INTERVAL - 1; }},
        {"interval high", [](GameRecord& r) { r.interval = START_INTERVAL; },
         [](GameRecord& r) { r.interval = START_INTERVAL + 1; }},
        {"sounds", [](GameRecord& r) { r.soundRequests = 0x1E; },
         [](GameRecord& r) { r.soundRequests = 0x3E; }},
        {"carried", [](GameRecord& r) { r.carriedElement = ELEMENT_COUNT - 1; },
         [](GameRecord& r) { r.carriedElement = ELEMENT_COUNT; }},
        {"column",
         [](GameRecord& r) {
             r.cursorColumn = BOARD_COLUMNS - 1;
             // Row 0 is empty in a new game, so the player stands on an empty cell and the column
             // alone decides.
             r.cursorRow = 0;
         },
         [](GameRecord& r) {
             r.cursorColumn = BOARD_COLUMNS;
             r.cursorRow = 0;
         }},
        {"finished",
         [](GameRecord& r) {
             r.playing = 0;
             // A finished game needs the player off the board. Both edits set the same message, so
             // the row is what separates them.
             r.cursorRow = ROW_OFF_BOARD;
             r.message = MESSAGE_NEW_BEST;
         },
         [](GameRecord& r) {
             r.playing = 0;
             r.cursorRow = BOARD_ROWS - 1;
             r.message = MESSAGE_NEW_BEST;
         }},
    };
    // Without a plausible starting record, the refusals below would prove nothing.
    ASSERT_TRUE(IsPlausibleRecord(PlayingRecord()));
    for (const Bound& bound : bounds) {
        GameRecord accepted = PlayingRecord();
        bound.lastAccepted(accepted);
        EXPECT_TRUE(IsPlausibleRecord(accepted)) << bound.name;
        GameRecord refused = PlayingRecord();
        bound.firstRefused(refused);
        EXPECT_FALSE(IsPlausibleRecord(refused)) << bound.name;
    }
}

}  // namespace
