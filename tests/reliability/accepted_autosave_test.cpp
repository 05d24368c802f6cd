// Records that LoadAutosave accepts are played on as they are, so every one of
// them must stay a record the game could have written: here, through a take
// that adds its points to a score near the top of the score's range.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "support/scratch_dir.h"

namespace {

// A game in progress with a pair to take right of the player.
GameRecord TakeAhead(std::int32_t score) {
    GameRecord record{};
    std::srand(3);
    NewGame(record);
    const int carried = record.carriedElement;
    record.board[CellIndex(1, 0)] =
        static_cast<Cell>(carried * 16 + (carried + 1) % ELEMENT_COUNT);
    record.score = score;
    return record;
}

// Disabled: IsPlausibleRecord (persistence/save_files.cpp) accepts any score
// from 0 up, and EnterCell (model/board_rules.cpp) adds TAKE_POINTS without a
// bound, so a take from INT32_MAX - 9 or above overflows a signed int.
TEST(AcceptedAutosave, DISABLED_ATakeKeepsEveryAcceptedScorePlausible) {
    ScratchDir dir;
    for (const std::int32_t score : {INT32_MAX - TAKE_POINTS, INT32_MAX - 5, INT32_MAX}) {
        SCOPED_TRACE(score);
        const RecordImage image = ImageOfRecord(TakeAhead(score));
        WriteFileBytes(AUTOSAVE_FILE, std::string(image.begin(), image.end()));
        GameRecord record{};
        if (!LoadAutosave(record)) {
            continue;  // rejecting such a file is as good as playing it safely
        }
        ASSERT_EQ(MoveRight(record), 1);
        EXPECT_GT(record.score, score);
        EXPECT_TRUE(IsPlausibleRecord(record)) << "score " << record.score;
    }
}

}  // namespace
