#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "flow/entry.h"
#include "harness/headless_game.h"
#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "support/full_screen_state.h"

namespace fs = std::filesystem;

namespace {

// A game in progress whose next scroll pushes the player off the board.
GameRecord AboutToEnd() {
    GameRecord record{};
    std::srand(17);
    NewGame(record);
    record.board[CellIndex(0, 1)] =
        (record.carriedElement + 1) % 4 * 16 + (record.carriedElement + 2) % 4;
    record.countdown = 1;
    record.score = 50;
    return record;
}

class OuterLoop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started); }

    // Menu frames take 1 ms and play frames 60 ms of virtual time; presses are
    // placed well apart so that each lands in the intended screen.
    void Press(int button) {
        at += 300;
        PressAt(time, at, button);
    }
    void ChooseResume() { Press(BUTTON_L); }
    void ChooseNewGame() {
        Press(BUTTON_RIGHT);
        Press(BUTTON_L);
    }
    void ChooseQuit() {
        Press(BUTTON_LEFT);
        Press(BUTTON_L);
    }
    // A desktop key half-way to the next press, leaving the presses' times
    // as they would be without it.
    void KeyBetween(const SDL_Event& key) { Schedule(time, at + 150, key); }

    int Run() {
        const int status = RunOuterLoop(record);
        EXPECT_FALSE(time.closed) << "the script did not end the program";
        return status;
    }

    HeadlessGame session;
    VirtualTime time;
    VirtualClockScope clock{time};
    GameRecord record{};
    std::uint32_t at = 0;
};

TEST_F(OuterLoop, QuitFromTheMenuEndsWithStatusZeroAndWritesNothing) {
    ChooseQuit();
    EXPECT_EQ(Run(), STATUS_QUIT);
    EXPECT_FALSE(fs::exists(AUTOSAVE_FILE));
    EXPECT_FALSE(fs::exists(HISCORE_FILE));
}

TEST_F(OuterLoop, ResumeWithoutAnAutosaveIsANewGame) {
    std::string saved[2];
    for (int round = 0; round < 2; ++round) {
        fs::remove(AUTOSAVE_FILE);
        std::srand(99);
        at = time.now;
        round == 0 ? ChooseResume() : ChooseNewGame();
        Press(BUTTON_R);
        ChooseQuit();
        EXPECT_EQ(Run(), STATUS_QUIT);
        saved[round] = ReadFileBytes(AUTOSAVE_FILE);
    }
    EXPECT_EQ(saved[0].size(), RECORD_SIZE);
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_EQ(RecordOfBytes(ReadFileBytes(AUTOSAVE_FILE)).playing, 1);
}

TEST_F(OuterLoop, LeavingAFinishedGameWritesNothingAndTheOlderAutosaveComesBack) {
    SaveAutosave(AboutToEnd());
    const std::string older = ReadFileBytes(AUTOSAVE_FILE);
    for (int round = 0; round < 2; ++round) {
        ChooseResume();  // the first frame's scroll ends the game
        Press(BUTTON_R);
    }
    ChooseQuit();
    EXPECT_EQ(Run(), STATUS_QUIT);
    EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), older);
    EXPECT_EQ(record.playing, 0);
    // The first round beat the empty best score; the second only tied it.
    EXPECT_EQ(record.message, MESSAGE_GAME_OVER);
    EXPECT_EQ(record.bestScore, 50);
}

TEST_F(OuterLoop, TheBestScoreAlwaysComesFromTheBestScoreFile) {
    GameRecord saved{};
    std::srand(5);
    NewGame(saved);
    saved.bestScore = 9999;
    for (const std::int32_t fileBest : {0, 120}) {
        SaveAutosave(saved);
        fs::remove(HISCORE_FILE);
        if (fileBest != 0) {
            GameRecord best{};
            best.bestScore = fileBest;
            SaveBestScore(best);
        }
        ChooseResume();
        Press(BUTTON_R);
        ChooseQuit();
        EXPECT_EQ(Run(), STATUS_QUIT);
        EXPECT_EQ(RecordOfBytes(ReadFileBytes(AUTOSAVE_FILE)).bestScore, fileBest);
        at = time.now;
    }
}

TEST_F(OuterLoop, ClosingTheWindowMidGameSavesTheGameAndQuits) {
    ChooseNewGame();
    at += 300;
    time.script.push_back({at, QuitEvent()});
    EXPECT_EQ(Run(), STATUS_QUIT);
    ASSERT_EQ(fs::file_size(AUTOSAVE_FILE), RECORD_SIZE);
    EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), ImageBytes(record));
    EXPECT_EQ(record.playing, 1);

    GameRecord resumed{};
    ASSERT_TRUE(LoadAutosave(resumed));
    EXPECT_EQ(ImageBytes(resumed), ImageBytes(record));
}

TEST_F(OuterLoop, EscapeMidGameSavesAndGoesBackToTheMenu) {
    ChooseNewGame();
    at += 300;
    time.script.push_back({at, KeyPress(SDLK_ESCAPE)});
    at += 5;
    const std::uint32_t backAt = at;
    ChooseQuit();
    EXPECT_EQ(Run(), STATUS_QUIT);
    EXPECT_GT(time.now, backAt) << "the menu ran after the game";
    EXPECT_EQ(RecordOfBytes(ReadFileBytes(AUTOSAVE_FILE)).playing, 1);
    EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), ImageBytes(record));
}

// The full-screen keys change nothing but the screen: a session with them, in
// the menu and mid-game, saves what the same session of presses without them
// saves, in as much time. Without them nothing switches the screen or asks
// for whole steps.
TEST_F(OuterLoop, FullScreenKeysChangeNothingButTheScreen) {
    std::string saved[2];
    std::uint32_t took[2];
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "joystick buttons alone" : "with the full-screen keys");
        const bool keys = round == 1;
        fs::remove(AUTOSAVE_FILE);
        std::srand(99);
        const std::uint32_t start = at = time.now;
        if (keys) {
            KeyBetween(KeyPress(SDLK_F11));
        }
        ChooseNewGame();
        Press(BUTTON_UP);
        if (keys) {
            KeyBetween(KeyPress(SDLK_RETURN, KMOD_LALT));
        }
        Press(BUTTON_RIGHT);
        if (keys) {
            KeyBetween(KeyPress(SDLK_F11));
        }
        Press(BUTTON_A);
        Press(BUTTON_R);
        ChooseQuit();
        EXPECT_EQ(Run(), STATUS_QUIT);
        saved[round] = ReadFileBytes(AUTOSAVE_FILE);
        took[round] = time.now - start;
        EXPECT_EQ(ShownFullScreen(), keys && OnTheCompatibilityLayer()) << "three switches";
        if (!keys) {
            EXPECT_NE(WholeStepsState(), 1);
        }
    }
    EXPECT_EQ(saved[0].size(), RECORD_SIZE);
    EXPECT_EQ(RecordOfBytes(saved[0]).playing, 1);
    EXPECT_EQ(saved[1], saved[0]);
    EXPECT_EQ(took[1], took[0]);
}

}  // namespace
