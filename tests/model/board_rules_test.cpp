/*
 * Checks the board rules on hand-built game records: moves, takes, scrolling, dealing and the
 * scroll interval. A test sets up a record, calls a rule and then compares the return value and
 * fields, or a whole-record image where nothing else may change. The dealing tests get the coming
 * random draws from RandFrom, replay them in the expected order, and ask DrawsSince whether the
 * rule used exactly as many. The random generator is shared state, so RandFrom has to run before
 * the rule it predicts.
 */
#include "model/board_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "harness/board_picture.h"
#include "harness/random_replay.h"

namespace {

// The first line of a picture is row 6, the top, and the last is row 0, the bottom; columns run
// from 0 on the left to 4.
constexpr const char* EMPTY_BOARD = R"(
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..)";

// Builds a game in progress. Fields not set here, such as the score, stay zero, so a test sets
// only what it cares about.
GameRecord Playing(int column, int row, Element carried, const char* board = EMPTY_BOARD) {
    GameRecord record{};
    SetBoard(record, board);
    record.cursorColumn = static_cast<std::uint8_t>(column);
    record.cursorRow = static_cast<std::uint8_t>(row);
    record.carriedElement = carried;
    record.playing = 1;
    record.countdown = 70;
    record.interval = 70;
    return record;
}

using Move = int (*)(GameRecord&);

// A result of 1 means the player moved and 0 means the move was refused, in which case the end
// position equals the start.
struct MoveCase {
    const char* name;
    Move move;
    int column, row;
    int expected;
    int endColumn, endRow;
};

std::ostream& operator<<(std::ostream& out, const MoveCase& c) {
    return out << c.name;
}

class Moves : public ::testing::TestWithParam<MoveCase> {};

// The expected record is the earlier image with only the cursor replaced, so a move that also
// touched the score, the carried element or the board would fail.
TEST_P(Moves, StepOntoEmptyCellsAndAreRefusedAtEachEdge) {
    const MoveCase& c = GetParam();
    GameRecord record = Playing(c.column, c.row, 1);
    const RecordImage before = ImageOfRecord(record);
    EXPECT_EQ(c.move(record), c.expected);
    GameRecord expected = RecordFromImage(before);
    expected.cursorColumn = static_cast<std::uint8_t>(c.endColumn);
    expected.cursorRow = static_cast<std::uint8_t>(c.endRow);
    EXPECT_EQ(ImageOfRecord(record), ImageOfRecord(expected));
}

INSTANTIATE_TEST_SUITE_P(AllDirections, Moves,
                         ::testing::Values(MoveCase{"UpAtTop", MoveUp, 2, 6, 0, 2, 6},
                                           MoveCase{"DownAtBottom", MoveDown, 2, 0, 0, 2, 0},
                                           MoveCase{"LeftAtLeftEdge", MoveLeft, 0, 3, 0, 0, 3},
                                           MoveCase{"RightAtRightEdge", MoveRight, 4, 3, 0, 4, 3},
                                           MoveCase{"Up", MoveUp, 2, 5, 1, 2, 6},
                                           MoveCase{"Down", MoveDown, 2, 1, 1, 2, 0},
                                           MoveCase{"Left", MoveLeft, 1, 3, 1, 0, 3},
                                           MoveCase{"Right", MoveRight, 3, 3, 1, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cell packs its pair into one byte, the first element in the high four bits and the second in
// the low four: 0x21 is 2 then 1. After a refusal the whole record is compared instead of
// carriedAfter.
struct TakeCase {
    const char* name;
    Cell cell;
    Element carried;
    int expected;
    Element carriedAfter;
};

std::ostream& operator<<(std::ostream& out, const TakeCase& c) {
    return out << c.name;
}

class TakeRule : public ::testing::TestWithParam<TakeCase> {};

// The player at (1, 2) steps right onto the pair at (2, 2). Carrying 2 onto 0x21 uses up the 2,
// leaves the player with 1, empties the cell and raises the score from 40 to 50.
TEST_P(TakeRule, MovingOntoAPairExchangesTheCarriedElementOrIsRefused) {
    const TakeCase& c = GetParam();
    GameRecord record = Playing(1, 2, c.carried);
    record.board[CellIndex(2, 2)] = c.cell;
    record.score = 40;
    const RecordImage before = ImageOfRecord(record);

    EXPECT_EQ(MoveRight(record), c.expected);
    if (c.expected == 1) {
        EXPECT_EQ(record.carriedElement, c.carriedAfter);
        EXPECT_EQ(record.board[CellIndex(2, 2)], 0);
        EXPECT_EQ(record.score, 50) << "a take adds TAKE_POINTS, 10, to the score";
        EXPECT_EQ(record.cursorColumn, 2);
    } else {
        EXPECT_EQ(ImageOfRecord(record), before);
    }
}

// Element 0 is a real element, not a gap: 0x30 accepts a carried 0 and gives 3, or accepts a
// carried 3 and gives 0. Only the byte 0x00 is an empty cell.
INSTANTIATE_TEST_SUITE_P(Pairs, TakeRule,
                         ::testing::Values(TakeCase{"CarriedIsTheFirst", 0x21, 2, 1, 1},
                                           TakeCase{"CarriedIsTheSecond", 0x12, 2, 1, 1},
                                           TakeCase{"CarriedIsNeither", 0x13, 2, 0, 2},
                                           TakeCase{"CarriedIsASecondZero", 0x30, 0, 1, 3},
                                           TakeCase{"CarriedIsTheFirstBesideZero", 0x30, 3, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries every carried element against every valid cell byte. CanEnterCell has to be asked first,
// because EnterCell may change the record that the answer depends on.
TEST(TakeRule, CanEnterCellMatchesEnterCellWithoutChangingAnything) {
    for (int carried = 0; carried < ELEMENT_COUNT; ++carried) {
        for (int value = 0; value < 256; ++value) {
            if (!IsValidCell(static_cast<Cell>(value))) {
                continue;
            }
            GameRecord record = Playing(0, 0, static_cast<Element>(carried));
            record.board[CellIndex(3, 4)] = static_cast<Cell>(value);
            const RecordImage before = ImageOfRecord(record);
            const int can = CanEnterCell(record, 3, 4);
            EXPECT_EQ(ImageOfRecord(record), before);
            EXPECT_EQ(EnterCell(record, 3, 4), can) << "cell " << value << " carried " << carried;
        }
    }
}

// The player falls from row 3 to row 2 along with the cells, so no cell is entered and the 21
// below stays one row beneath, now at row 1.
TEST(ScrollStep, PlayerAboveTheBottomRidesDownWithTheBoard) {
    GameRecord record = Playing(1, 3, 0, R"(
        12 .. 31 23 10
        .. .. .. .. ..
        .. .. .. .. ..
        .. .. .. .. ..
        .. 21 .. .. ..
        .. .. .. .. ..
        03 .. .. .. 32)");
    std::srand(1);
    EXPECT_EQ(ScrollStep(record), 1);
    EXPECT_EQ(record.cursorRow, 2);
    EXPECT_EQ(record.board[CellIndex(1, 2)], 0);  // still on the same empty cell
    EXPECT_EQ(record.board[CellIndex(1, 1)], 0x21);
    EXPECT_EQ(record.board[CellIndex(0, 5)], 0x12);
    EXPECT_EQ(record.board[CellIndex(4, 0)], 0);  // the old bottom row is gone
}

// The arriving cell starts in row 1, right above the player in row 0, who carries 1.
struct BottomCase {
    const char* name;
    Cell arriving;
    int expected;
    std::uint8_t rowAfter;
    Element carriedAfter;
    std::int32_t scoreAfter;
    Cell cellAfter;
};

std::ostream& operator<<(std::ostream& out, const BottomCase& c) {
    return out << c.name;
}

class ScrollAtBottom : public ::testing::TestWithParam<BottomCase> {};

// A player in row 0 cannot ride down, so the arriving cell comes to the player. 0x31 matches the
// carried 1, which becomes 3, and the score goes from 20 to 30. 0x23 does not match: the result is
// 0, the player goes to ROW_OFF_BOARD and the pair stays in the cell. The countdown and interval
// keep their values in every case.
TEST_P(ScrollAtBottom, ArrivingCellIsEnteredWithTheTakeRule) {
    const BottomCase& c = GetParam();
    GameRecord record = Playing(2, 0, 1);
    record.board[CellIndex(2, 1)] = c.arriving;
    record.score = 20;
    std::srand(5);
    EXPECT_EQ(ScrollStep(record), c.expected);
    EXPECT_EQ(record.cursorRow, c.rowAfter);
    EXPECT_EQ(record.carriedElement, c.carriedAfter);
    EXPECT_EQ(record.score, c.scoreAfter) << "a take adds TAKE_POINTS, 10, to the score";
    EXPECT_EQ(record.board[CellIndex(2, 0)], c.cellAfter);
    EXPECT_EQ(record.countdown, 70);
    EXPECT_EQ(record.interval, 70);
}

INSTANTIATE_TEST_SUITE_P(Branches, ScrollAtBottom,
                         ::testing::Values(BottomCase{"Empty", 0x00, 1, 0, 1, 20, 0x00},
                                           BottomCase{"Matching", 0x31, 1, 0, 3, 30, 0x00},
                                           BottomCase{"Other", 0x23, 0, ROW_OFF_BOARD, 1, 20,
                                                      0x23}),
                         [](const auto& info) { return std::string(info.param.name); });

// The arriving 0x23 would push out a player carrying 1, but with playing at 0 the step still
// returns 1 and leaves the player's row and element alone.
TEST(ScrollStep, NotPlayingShiftsTheBoardButLeavesThePlayer) {
    GameRecord record = Playing(2, 0, 1);
    record.board[CellIndex(2, 1)] = 0x23;
    record.playing = 0;
    std::srand(9);
    EXPECT_EQ(ScrollStep(record), 1);
    EXPECT_EQ(record.cursorRow, 0);
    EXPECT_EQ(record.carriedElement, 1);
    EXPECT_EQ(record.board[CellIndex(2, 0)], 0x23);
}

TEST(FillRow, MakesFourPairsAndOneGapFromTheDrawsInOrder) {
    for (unsigned seed = 1; seed <= 50; ++seed) {
        const std::vector<int> draws = RandFrom(seed, 64);
        GameRecord record{};
        FillRow(record, 6);

        // Replay: a pair is first, then second until it differs; the gap last.
        std::size_t next = 0;
        // Draws of 6, 2 and 9 give first 2, then second 2, which is rejected, then 1, so the cell
        // is 0x21.
        Cell expected[BOARD_COLUMNS];
        for (Cell& cell : expected) {
            const int first = draws[next++] % 4;
            int second = draws[next++] % 4;
            while (second == first) {
                second = draws[next++] % 4;
            }
            cell = static_cast<Cell>(first * 16 + second);
        }
        // All five cells are drawn before one is blanked, so a row costs at least 11 draws, plus
        // one for each repeated second element.
        expected[draws[next++] % 5] = 0;
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            EXPECT_EQ(record.board[CellIndex(column, 6)], expected[column]) << "seed " << seed;
        }
        // An extra or missing draw would shift everything dealt afterwards, even if this row came
        // out right.
        EXPECT_EQ(DrawsSince(draws), static_cast<int>(next)) << "seed " << seed;
    }
}

// The order of draws is part of the rule: the carried element comes first, then rows 4, 5 and 6,
// each drawn as FillRow does. Without repeats that is 1 + 3 * 11 = 34 draws.
TEST(NewGame, DrawsTheCarriedElementThenThreeRows) {
    const unsigned seed = 12345;
    const std::vector<int> draws = RandFrom(seed, 128);
    GameRecord record{};
    record.bestScore = 77;
    record.soundRequests = SOUND_SCROLL;
    record.playing = 1;  // left over from an earlier game: the prepared steps must not hurt
    record.cursorRow = 3;
    NewGame(record);

    std::size_t next = 0;
    const Element carried = static_cast<Element>(draws[next++] % 4);
    GameRecord expected{};
    for (int row = 4; row <= 6; ++row) {
        for (int column = 0; column < BOARD_COLUMNS; ++column) {
            const int first = draws[next++] % 4;
            int second = draws[next++] % 4;
            while (second == first) {
                second = draws[next++] % 4;
            }
            expected.board[CellIndex(column, row)] = static_cast<Cell>(first * 16 + second);
        }
        expected.board[CellIndex(draws[next++] % 5, row)] = 0;
    }

    EXPECT_EQ(BoardPicture(record), BoardPicture(expected));
    EXPECT_EQ(record.carriedElement, carried);
    EXPECT_EQ(DrawsSince(draws), static_cast<int>(next));
    EXPECT_EQ(record.cursorColumn, 0);
    EXPECT_EQ(record.cursorRow, 0);
    EXPECT_EQ(record.score, 0);
    EXPECT_EQ(record.countdown, START_INTERVAL);
    EXPECT_EQ(record.interval, START_INTERVAL);
    EXPECT_EQ(record.playing, 1);
    EXPECT_EQ(record.message, MESSAGE_SCORE);
    // The best score and the pending sound requests outlive the start of a new game, while the
    // score and cursor are reset.
    EXPECT_EQ(record.bestScore, 77);
    EXPECT_EQ(record.soundRequests, SOUND_SCROLL);
}

// Zero and negative step counts both leave an empty board and must not advance the random
// sequence.
TEST(PrepareBoard, ZeroStepsClearsTheBoardWithoutADraw) {
    const std::vector<int> draws = RandFrom(3);
    GameRecord record = Playing(0, 0, 0, R"(
        12 .. 31 23 10
        .. .. .. .. ..
        .. .. .. .. ..
        .. .. .. .. ..
        .. 21 .. .. ..
        .. .. .. .. ..
        03 .. .. .. 32)");
    PrepareBoard(record, 0);
    PrepareBoard(record, -4);
    EXPECT_EQ(BoardPicture(record), BoardPicture(Playing(0, 0, 0)));
    EXPECT_EQ(DrawsSince(draws), 0);
}

// The expected values fit 70 - score / 128 in whole numbers below 5000: 4990 / 128 is 38, giving
// 32, and 4999 / 128 is 39, giving 31. From 5000 on the interval is 18.
TEST(UpdateInterval, FollowsTheScore) {
    const std::pair<std::int32_t, std::int16_t> cases[] = {
        {0, 70}, {127, 70}, {128, 69}, {4990, 32}, {4999, 31}, {5000, 18}, {123456, 18}};
    for (const auto& [score, interval] : cases) {
        GameRecord record{};
        record.score = score;
        UpdateInterval(record);
        EXPECT_EQ(record.interval, interval) << "score " << score;
    }
}

// RandomBelow(1) can only return 0 yet still uses up a draw, hence two draws for the two calls.
TEST(RandomBelow, IsOneDrawReducedModuloN) {
    const std::vector<int> draws = RandFrom(99);
    EXPECT_EQ(RandomBelow(320), draws[0] % 320);
    EXPECT_EQ(RandomBelow(1), 0);
    EXPECT_EQ(DrawsSince(draws), 2);
}

}  // namespace
