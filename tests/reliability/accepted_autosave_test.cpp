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

// A take adds TAKE_POINTS without a bound, so an accepted score must leave
// room for it: the highest accepted score plays on, anything near the top of
// the range is refused.
TEST(AcceptedAutosave, ATakeKeepsEveryAcceptedScorePlausible) {
    ScratchDir dir;
    {
        WriteFileBytes(AUTOSAVE_FILE, ImageBytes(TakeAhead(MAX_PLAUSIBLE_SCORE)));
        GameRecord record{};
        ASSERT_TRUE(LoadAutosave(record)) << "the highest plausible score is accepted";
        ASSERT_EQ(MoveRight(record), 1);
        EXPECT_EQ(record.score, MAX_PLAUSIBLE_SCORE + TAKE_POINTS);
    }
    for (const std::int32_t score :
         {MAX_PLAUSIBLE_SCORE + 10, INT32_MAX - TAKE_POINTS, INT32_MAX - 5, INT32_MAX}) {
        WriteFileBytes(AUTOSAVE_FILE, ImageBytes(TakeAhead(score)));
        GameRecord record{};
        EXPECT_FALSE(LoadAutosave(record)) << "score " << score;
    }
}

}  // namespace
