// Records that LoadAutosave accepts are played on as they are, so every one of
// them must stay a record the game could have written: here, through a take
// that adds its points to a score near the top of the score's range.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"

namespace {

// A game in progress with a pair to take right of the player.
GameRecord TakeAhead(std::int32_t score) {
    GameRecord record{};
    std::srand(3);
    NewGame(record);
    const int carried = record.carriedElement;
    record.board[CellIndex(1, 0)] = static_cast<Cell>(carried * 16 + (carried + 1) % ELEMENT_COUNT);
    record.score = score;
    return record;
}

// Scores at and just below the highest accepted one: the take still happens,
// and the game left afterwards saves an autosave that loads again (the score
// stops where a record may hold it, never above).
TEST(AcceptedAutosave, ATakeKeepsEveryAcceptedScorePlausible) {
    ScratchDir dir;
    struct Case {
        std::int32_t score;
        std::int32_t afterTake;
    };
    const Case cases[] = {
        {MAX_PLAUSIBLE_SCORE - 2 * TAKE_POINTS, MAX_PLAUSIBLE_SCORE - TAKE_POINTS},
        {MAX_PLAUSIBLE_SCORE - TAKE_POINTS, MAX_PLAUSIBLE_SCORE},
        {MAX_PLAUSIBLE_SCORE - 5, MAX_PLAUSIBLE_SCORE - 5},
        {MAX_PLAUSIBLE_SCORE, MAX_PLAUSIBLE_SCORE},
    };
    for (const auto& [score, afterTake] : cases) {
        WriteFileBytes(AUTOSAVE_FILE, ImageBytes(TakeAhead(score)));
        GameRecord record{};
        ASSERT_TRUE(LoadAutosave(record)) << "score " << score;
        const Cell taken = record.board[CellIndex(1, 0)];
        ASSERT_EQ(MoveRight(record), 1) << "score " << score;
        EXPECT_EQ(record.board[CellIndex(1, 0)], 0) << "the pair is taken at score " << score;
        EXPECT_EQ(record.carriedElement, taken & 0x0F) << "score " << score;
        EXPECT_EQ(record.score, afterTake) << "score " << score;
        EXPECT_TRUE(IsPlausibleRecord(record)) << "score " << score;
        SaveAutosave(record);
        GameRecord resumed{};
        EXPECT_TRUE(LoadAutosave(resumed)) << "the game left at score " << record.score;
    }
    for (const std::int32_t score :
         {MAX_PLAUSIBLE_SCORE + 10, INT32_MAX - TAKE_POINTS, INT32_MAX - 5, INT32_MAX}) {
        WriteFileBytes(AUTOSAVE_FILE, ImageBytes(TakeAhead(score)));
        GameRecord record{};
        EXPECT_FALSE(LoadAutosave(record)) << "score " << score;
    }
}

}  // namespace
