/*
 * Plays a game headless on virtual time and checks what each frame does to the record, the sounds
 * it requests, the leave request and the wait that follows. A test sets up the record, pushes
 * button or key events, then runs a frame: Requests() goes through UpdatePlayFrame alone, Frame()
 * through RunPlayFrame, and one test lets RunPlayLoop run until it returns. The record, the input
 * latches and the clock carry over from frame to frame within a test, so the order of pushes and
 * frames matters.
 */
#include "flow/play_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "harness/board_picture.h"
#include "harness/headless_game.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "support/full_screen_state.h"

namespace {

// The player at (1, 1) carrying element 1, a pair to take on the left, a pair
// that refuses on the right, empty cells above and below.
constexpr const char* SMALL_BOARD = R"(
    12 .. 31 23 10
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    21 .. 23 .. ..
    .. .. .. .. ..)";

class PlayLoop : public ::testing::Test {
protected:
    // The fixed seed makes anything drawn from std::rand the same on each run.
    void SetUp() override {
        ASSERT_TRUE(session.started);
        std::srand(42);
        Reset();
    }

    // Restores the record only: input latches, virtual time and the random sequence stay as they
    // are. The countdown of 40 leaves a test many frames before a scroll can interfere.
    void Reset() {
        record = GameRecord{};
        SetBoard(record, SMALL_BOARD);
        record.cursorColumn = 1;
        record.cursorRow = 1;
        record.carriedElement = 1;
        record.playing = 1;
        record.countdown = 40;
        record.interval = 40;
    }

    // One whole frame; returns whether it ended the run.
    bool Frame() {
        leave = RunPlayFrame(record);
        return leave.requested;
    }

    // The record's part of one frame, with the frame's sound requests kept.
    std::uint32_t Requests(std::initializer_list<int> presses = {}) {
        // Presses are only queued here; UpdatePlayFrame below picks them up and acts on them in
        // the same call.
        for (const int button : presses) {
            Push(ButtonPress(button));
        }
        // Cleared first so that the result holds this frame's bits and none from an earlier one.
        record.soundRequests = 0;
        UpdatePlayFrame(record);
        return record.soundRequests;
    }

    // The order of these members matters: clock is built from time, so time must be declared
    // before it and is destroyed after it.
    HeadlessGame session;
    VirtualTime time;
    VirtualClockScope clock{time};
    GameRecord record{};
    LeaveRequest leave{};
};

// The end request does not cut the frame short: the cursor still goes from row 1 to 2 and the
// countdown from 40 to 39.
TEST_F(PlayLoop, MoveAndEndRequestInOnePollMakeTheMoveAndEndTheRun) {
    Push(ButtonPress(BUTTON_R));
    Push(ButtonPress(BUTTON_UP));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(leave.playing, 1);
    EXPECT_EQ(record.cursorRow, 2);
    EXPECT_EQ(record.countdown, 39);
}

// The countdown of 1 runs out in this frame, so the pair above the player drops onto row 0 and
// ends the game. The leave request still reports 1 while the record already says 0: it carries the
// playing state from before the scroll.
TEST_F(PlayLoop, EndRequestInTheFrameWhoseScrollEndsTheGameResultsInOne) {
    record.cursorRow = 0;
    record.board[CellIndex(1, 1)] = 0x23;  // arrives on the player, who carries 1
    record.countdown = 1;
    record.score = 30;
    record.bestScore = 100;
    Push(ButtonPress(BUTTON_START));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(leave.playing, 1);
    EXPECT_EQ(record.playing, 0);
    EXPECT_EQ(record.cursorRow, ROW_OFF_BOARD);
    EXPECT_EQ(record.message, MESSAGE_GAME_OVER);
}

// SELECT sets LATCH_START. The shoulder is looked at first and ends the run by itself, so the
// start latch stays set and ends the following run without a new press.
TEST_F(PlayLoop, ShoulderAndStartTogetherConsumeOnlyTheShoulder) {
    Push(ButtonPress(BUTTON_L));
    Push(ButtonPress(BUTTON_SELECT));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(inputState.buttonLatches[LATCH_START], 1);
    // The start latch ends the next run after its first frame.
    EXPECT_TRUE(Frame());
    EXPECT_EQ(inputState.buttonLatches[LATCH_START], 0);
}

// Pushed in the reverse of the order in which they are served, which shows that arrival order does
// not count. From (1, 1): left to (0, 1), right to (1, 1), up to (1, 2), down to (1, 1). The fifth
// frame finds no latch set and stays put.
TEST_F(PlayLoop, SeveralDirectionsInOnePollMoveOncePerFrameLeftRightUpDown) {
    for (const int button : {BUTTON_DOWN, BUTTON_UP, BUTTON_RIGHT, BUTTON_LEFT}) {
        Push(ButtonPress(button));
    }
    const std::pair<int, int> expected[] = {{0, 1}, {1, 1}, {1, 2}, {1, 1}};
    for (const auto& [column, row] : expected) {
        EXPECT_FALSE(Frame());
        EXPECT_EQ(record.cursorColumn, column);
        EXPECT_EQ(record.cursorRow, row);
    }
    EXPECT_FALSE(Frame());
    EXPECT_EQ(record.cursorColumn, 1);
    EXPECT_EQ(record.cursorRow, 1);
}

// The direction latches remain set because a finished game does not read them, yet an end request
// is still served and reports 0.
TEST_F(PlayLoop, FinishedGameConsumesNoDirectionAndNeverChanges) {
    record.playing = 0;
    record.cursorRow = ROW_OFF_BOARD;
    record.message = MESSAGE_GAME_OVER;
    Push(ButtonPress(BUTTON_LEFT));
    Push(ButtonPress(BUTTON_UP));
    const RecordImage before = ImageOfRecord(record);
    for (int frame = 0; frame < 100; ++frame) {
        EXPECT_FALSE(Frame());
    }
    EXPECT_EQ(ImageOfRecord(record), before);
    EXPECT_EQ(inputState.buttonLatches[LATCH_LEFT], 1);
    EXPECT_EQ(inputState.buttonLatches[LATCH_UP], 1);
    Push(ButtonPress(BUTTON_R));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(leave.playing, 0);
}

// Each call continues from the position the last one left, so the order of the lines is part of
// the test. The ten frames take the countdown from 40 to 30, too few for a warning or a scroll to
// add its bit.
TEST_F(PlayLoop, EachMoveOutcomeRequestsItsSound) {
    EXPECT_EQ(Requests(), 0u) << "no direction";
    EXPECT_EQ(Requests({BUTTON_RIGHT}), SOUND_REFUSED) << "pair without the carried element";
    EXPECT_EQ(Requests({BUTTON_UP}), 0u) << "empty cell";
    EXPECT_EQ(Requests({BUTTON_DOWN}), 0u) << "back down";
    EXPECT_EQ(Requests({BUTTON_LEFT}), SOUND_TAKE) << "take";
    EXPECT_EQ(record.score, 10) << "a take adds TAKE_POINTS, 10, to the score";
    EXPECT_EQ(Requests({BUTTON_LEFT}), SOUND_REFUSED) << "left edge";
    EXPECT_EQ(Requests({BUTTON_DOWN}), 0u);
    EXPECT_EQ(Requests({BUTTON_DOWN}), SOUND_REFUSED) << "bottom edge";
    // Jumps to the top right corner, where both remaining edges can be tried from one cell; the
    // pair there is cleared as the player now stands on it.
    record.cursorColumn = 4;
    record.cursorRow = 6;
    record.board[CellIndex(4, 6)] = 0;
    EXPECT_EQ(Requests({BUTTON_RIGHT}), SOUND_REFUSED) << "right edge";
    EXPECT_EQ(Requests({BUTTON_UP}), SOUND_REFUSED) << "top edge";
}

TEST_F(PlayLoop, TakeAndScrollInOneFrameRequestBoth) {
    record.countdown = 1;
    EXPECT_EQ(Requests({BUTTON_LEFT}), SOUND_TAKE | SOUND_SCROLL);
    EXPECT_EQ(record.countdown, 40);
}

// The warning comes in the frame that starts at the warning countdown, 8, and leaves it at 7.
// Seven more frames bring it to 0, where the scroll reloads it with the interval, 20. A score of
// exactly 5000 already counts as fast and gets no warning.
TEST_F(PlayLoop, WarningComesAtEightBelowTheFastScoreAndTheScrollSevenFramesLater) {
    struct Case {
        std::int32_t score;
        bool warned;
    };
    for (const Case c : {Case{4990, true}, Case{4999, true}, Case{5000, false}}) {
        Reset();
        record.score = c.score;
        record.countdown = WARNING_COUNTDOWN;
        record.interval = 20;
        EXPECT_EQ((Requests() & SOUND_WARNING) != 0, c.warned) << "score " << c.score;
        for (int frame = 1; frame <= 7; ++frame) {
            const std::uint32_t requests = Requests();
            EXPECT_EQ((requests & SOUND_SCROLL) != 0, frame == 7) << "frame " << frame;
            EXPECT_EQ(requests & SOUND_WARNING, 0u);
        }
        EXPECT_EQ(record.countdown, 20);
    }
}

// The countdown takes the old interval, 33; the new one applies from the next scroll on. The
// division drops the remainder: 4990 / 128 is 38, so the interval becomes 32.
TEST_F(PlayLoop, ScrollReloadsTheCountdownThenRecomputesTheInterval) {
    record.countdown = 1;
    record.interval = 33;
    record.score = 4990;
    EXPECT_EQ(Requests(), SOUND_SCROLL);
    EXPECT_EQ(record.countdown, 33);
    EXPECT_EQ(record.interval, 70 - 4990 / 128);
}

// The parameter is the best score held before a game that ends with 200 points.
class GameOver : public PlayLoop, public ::testing::WithParamInterface<std::int32_t> {};

// An equal score does not beat the best: with 200 against 200 the message is the plain one and no
// file is written. The last scroll reloads the countdown, here to 25, even though it ends the
// game.
TEST_P(GameOver, OnlyABeatenBestIsSavedAndCongratulated) {
    const std::int32_t best = GetParam();
    record.cursorRow = 0;
    record.board[CellIndex(1, 1)] = 0x23;
    record.countdown = 1;
    record.interval = 25;
    record.score = 200;
    record.bestScore = best;
    EXPECT_EQ(Requests(), SOUND_SCROLL);
    EXPECT_EQ(record.playing, 0);
    EXPECT_EQ(record.countdown, 25);
    const bool beaten = best < 200;
    EXPECT_EQ(record.message, beaten ? MESSAGE_NEW_BEST : MESSAGE_GAME_OVER);
    EXPECT_EQ(record.bestScore, beaten ? 200 : best);
    EXPECT_EQ(std::filesystem::exists(HISCORE_FILE), beaten);
    if (beaten) {
        GameRecord loaded{};
        LoadBestScore(loaded);
        EXPECT_EQ(loaded.bestScore, 200);
    }
}

// One best below the final score of 200, one equal to it and one above.
INSTANTIATE_TEST_SUITE_P(Bests, GameOver, ::testing::Values(190, 200, 210),
                         [](const auto& info) { return "Best" + std::to_string(info.param); });

TEST_F(PlayLoop, FramesLastSixtyMillisecondsAndASlowFrameDoesNotWait) {
    EXPECT_FALSE(Frame());
    EXPECT_EQ(time.now, 60u);
    EXPECT_EQ(time.sleeps, 60u);

    // Each clock reading now moves time on by 70 ms, so the 60 ms are already over when the
    // frame's work is measured.
    time.costPerRead = 70;  // the frame's work takes longer than a frame
    time.sleeps = 0;
    EXPECT_FALSE(Frame());
    EXPECT_EQ(time.sleeps, 0u);
}

// The clock starts 21 ticks before it wraps to 0, so a 60 ms frame ends at 39. That end is
// numerically below the start, so comparing the two directly would end the wait at once; only the
// unsigned difference gives the elapsed time.
TEST_F(PlayLoop, TheTickCounterWrappingNeitherStopsNorLengthensTheWait) {
    time.now = 0xFFFFFFFFu - 20;
    time.closed = true;  // the safety net's moment has no meaning across the wrap
    EXPECT_FALSE(Frame());
    EXPECT_EQ(time.sleeps, 60u);
    EXPECT_EQ(time.now, 39u);
}

// The press comes 5 ms after the 150th frame ends, so a poll at the start of a frame first sees it
// at 9060 ms. The bounds leave room for that frame to finish.
TEST_F(PlayLoop, RunPlayLoopEndsOnlyAtTheEndRequest) {
    PressAt(time, 60 * 150 + 5, BUTTON_R);
    EXPECT_EQ(RunPlayLoop(record), 1);
    EXPECT_GE(time.now, 60u * 151);
    EXPECT_LT(time.now, 60u * 153);
}

// The two requests differ in who clears them: going back is used up by the run, while quitting
// stays set after it.
TEST_F(PlayLoop, DesktopBackAndQuitEndTheRunLikeAnEndRequest) {
    Push(KeyPress(SDLK_ESCAPE));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(leave.playing, 1);
    EXPECT_FALSE(ConsumeRequest(REQUEST_BACK)) << "the run consumed it";

    Push(QuitEvent());
    EXPECT_TRUE(Frame());
    EXPECT_TRUE(QuitRequested()) << "left for the outer loop to see";
}

// Alt+Return is not the R shoulder that plain Return stands for: the full-
// screen keys switch the screen and leave the game running as it was.
TEST_F(PlayLoop, FullScreenKeysNeitherEndTheRunNorMoveWhileReturnStillEndsIt) {
    // Whether Alt+Return and Alt+Enter change the screen depends on the SDL in use, so the
    // expected state follows from this flag. F11 in between returns to the window, which makes the
    // state after it false in either case.
    const bool switches = OnTheCompatibilityLayer();
    Push(KeyPress(SDLK_RETURN, KMOD_LALT));
    EXPECT_FALSE(Frame());
    EXPECT_EQ(ShownFullScreen(), switches);
    EXPECT_EQ(record.cursorColumn, 1);
    EXPECT_EQ(record.cursorRow, 1);
    EXPECT_EQ(record.countdown, 39);
    EXPECT_EQ(inputState.buttonLatches[LATCH_SHOULDER], 0);

    Push(KeyPress(SDLK_F11));
    Push(ButtonPress(BUTTON_UP));
    EXPECT_FALSE(Frame());
    EXPECT_FALSE(ShownFullScreen());
    EXPECT_EQ(record.cursorRow, 2) << "the move of the same poll is made";

    Push(KeyPress(SDLK_KP_ENTER, KMOD_LALT));
    EXPECT_FALSE(Frame());
    EXPECT_EQ(ShownFullScreen(), switches);

    Push(KeyPress(SDLK_RETURN));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(leave.playing, 1);
    EXPECT_EQ(ShownFullScreen(), switches) << "leaving a game keeps the screen as it is";
}

}  // namespace
