// Where the game's random sequence starts: at the tick reading of start-up, or
// with TALVEN_SEED=random at that reading mixed with the system's entropy.
//
// The real binary runs on the preload shim's virtual clock, started where the
// case wants the first tick reading to be, and deals its first board; the
// board comes back in the autosave of a game left after a few frames.
#include "flow/start_seed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "harness/game_binary.h"
#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"

namespace {

// Poll 3: L confirms resume (no autosave yet, so a new game). Poll 10: R
// leaves the game after seven frames, before its first scroll, so the saved
// board is the one the new game dealt. Polls 14 and 16: left, L quit.
constexpr const char* DEAL_AND_LEAVE = "3:10,10:11,14:2,16:10";

// What a new game dealt: the board and the element the player starts with.
std::string Deal(const GameRecord& record) {
    std::string deal(record.board.begin(), record.board.end());
    deal.push_back(static_cast<char>(record.carriedElement));
    return deal;
}

std::string DealAfterSrand(unsigned seed) {
    GameRecord record{};
    std::srand(seed);
    NewGame(record);
    return Deal(record);
}

void SetSeedSetting(const char* value) {
    if (value == nullptr) {
        unsetenv("TALVEN_SEED");
    } else {
        setenv("TALVEN_SEED", value, 1);
    }
}

class StartSeedSetting : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("TALVEN_SEED"); }
};

TEST_F(StartSeedSetting, AnythingButRandomLeavesTheTickReadingAsTheSeed) {
    struct Case {
        const char* value;  // nullptr: unset
        bool random;
    };
    const Case cases[] = {
        {nullptr, false},   {"random", true},    {"", false},  {"Random", false},
        {"random ", false}, {"randomly", false}, {"1", false}, {"yes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        SetSeedSetting(c.value);
        EXPECT_EQ(RandomSeedWanted(), c.random);
        if (!c.random) {
            for (const std::uint32_t ticks : {0u, 1u, 17u, 4000000000u}) {
                EXPECT_EQ(StartSeed(ticks), ticks);
            }
        }
    }
}

// The same tick reading, as in a browser that starts in the same few
// milliseconds every time, still gives new seeds. The seeds are uniform over
// 2^32 values, so a repeat among 20 has a chance below 190 / 2^32 (5e-8);
// fewer than 15 seeds need six repeats, far beyond anything that could happen.
TEST_F(StartSeedSetting, RandomGivesNewSeedsForTheSameTickReading) {
    SetSeedSetting("random");
    std::set<unsigned> seeds;
    for (int start = 0; start < 20; ++start) {
        seeds.insert(StartSeed(17));
    }
    EXPECT_GE(seeds.size(), 15u);
}

class FirstBoard : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory_symlink(kit.data, dir.path / "data"); }

    // The first board of one start whose first tick reading is `ticks`, with
    // the further settings given.
    std::string DealOfOneStart(std::uint32_t ticks, std::vector<std::string> env) {
        fs::remove(AUTOSAVE_FILE);
        RunOptions options;
        options.presses = DEAL_AND_LEAVE;
        env.push_back("TALVEN_VIRTUAL_START=" + std::to_string(ticks));
        options.env = env;
        const Outcome outcome = RunGame(kit, dir.path, options);
        EXPECT_TRUE(outcome.Exited(0)) << Describe(outcome);
        const std::string saved = ReadFileBytes(AUTOSAVE_FILE);
        EXPECT_EQ(saved.size(), RECORD_SIZE) << "no game was left";
        const GameRecord record = RecordOfBytes(saved);
        EXPECT_EQ(record.countdown, START_INTERVAL - 7) << "the game ran seven frames";
        return Deal(record);
    }

    ScratchDir dir;
    Kit kit{dir.path / "kit"};
};

// The bare binary deals what srand(start-up ticks) deals, whatever the ticks.
TEST_F(FirstBoard, WithoutTheSettingTheSeedIsTheStartUpTickReading) {
    const std::uint32_t readings[] = {5, 12345, 3000000000u};
    std::set<std::string> expectedDeals;
    for (const std::uint32_t ticks : readings) {
        SCOPED_TRACE(ticks);
        const std::string expected = DealAfterSrand(ticks);
        expectedDeals.insert(expected);
        EXPECT_EQ(DealOfOneStart(ticks, {}), expected);
        EXPECT_EQ(DealOfOneStart(ticks, {"TALVEN_SEED="}), expected) << "an empty setting";
        EXPECT_EQ(DealOfOneStart(ticks, {"TALVEN_SEED=Random"}), expected) << "not the setting";
    }
    EXPECT_EQ(expectedDeals.size(), std::size(readings)) << "the readings must deal apart";
}

// Twenty starts at the same tick reading. With the seeds uniform over 2^32
// values (glibc's srand takes 0 and 1 alike) and some 4.5e15 possible first
// boards, two starts deal alike with a chance of about 2^-31; fewer than 15
// boards need six such repeats, with a chance below C(20,6) * (19 * 2^-31)^6,
// below 1e-43.
TEST_F(FirstBoard, WithTalvenSeedRandomTwentyStartsDealAtLeastFifteenBoards) {
    std::set<std::string> deals;
    for (int start = 0; start < 20; ++start) {
        deals.insert(DealOfOneStart(5, {"TALVEN_SEED=random"}));
    }
    EXPECT_GE(deals.size(), 15u);
    EXPECT_EQ(deals.count(DealAfterSrand(5)), 0u) << "a start kept the bare seed";
}

}  // namespace
