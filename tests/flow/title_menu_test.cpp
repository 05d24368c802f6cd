/*
 * Runs the real title menu loop in process, on a headless session and a virtual clock, and checks
 * the choice it returns. Input is either pushed, so the first poll finds it, or scheduled for a
 * virtual millisecond that the menu reaches through its own 1 ms sleeps. After each run the tests
 * look at the screen pixels, the button latches, the sound state or the count of sleeps. Latches
 * live in the global inputState, so what one loop leaves behind is there for the next.
 */
#include "flow/title_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "devices/sound.h"
#include "flow/play_loop.h"
#include "harness/headless_game.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "presentation/pictures.h"
#include "support/full_screen_state.h"

namespace {

class TitleMenu : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no menu runs on a session that
    // did not start.
    void SetUp() override { ASSERT_TRUE(session.started); }

    // True when the screen shows option picture `index` at its place.
    static bool ShowsOption(int index) {
        // Raw bytes are compared, so a match needs both surfaces in the same pixel format; the
        // option's pixel size also gives the offset into the screen.
        SDL_Surface* option = pictures.option[index];
        SDL_Surface* screen = pictures.screen;
        const int bytes = option->format->BytesPerPixel;
        for (int y = 0; y < option->h; ++y) {
            const auto* want = static_cast<const Uint8*>(option->pixels) + y * option->pitch;
            // The option's top left corner belongs at x 110, y 150. Each surface steps by its own
            // pitch, as their rows differ in length.
            const auto* got =
                static_cast<const Uint8*>(screen->pixels) + (150 + y) * screen->pitch + 110 * bytes;
            // The width in bytes, not the pitch, so that padding at the end of a row cannot cause
            // a mismatch.
            if (std::memcmp(want, got, static_cast<std::size_t>(option->w * bytes)) != 0) {
                return false;
            }
        }
        return true;
    }

    HeadlessGame session;
    VirtualTime time;
    // Must stay below time: members are built in order and destroyed in reverse, so the scope ends
    // before the clock state it uses.
    VirtualClockScope clock{time};
    GameRecord record{};
};

TEST_F(TitleMenu, ConfirmingAtOnceChoosesResume) {
    PressAt(time, 3, BUTTON_L);
    EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
    EXPECT_TRUE(ShowsOption(0));
    // Frames poll at 0, 1, 2 and 3 ms. The one that sees the confirm still sleeps before the menu
    // returns, which makes four.
    EXPECT_EQ(time.sleeps, 4u) << "one 1 ms sleep per menu frame";
}

struct StepCase {
    const char* name;
    std::vector<int> steps;  // one press per frame
    MenuChoice expected;
};

// GoogleTest prints a failing parameter with this operator.
std::ostream& operator<<(std::ostream& out, const StepCase& c) {
    return out << c.name;
}

class MenuSteps : public TitleMenu, public ::testing::WithParamInterface<StepCase> {};

TEST_P(MenuSteps, SelectionWrapsAroundBothWays) {
    // Presses lie 2 ms apart, two menu frames, so each step is used up before the next arrives and
    // the confirm finds a settled selection.
    std::uint32_t at = 2;
    for (const int button : GetParam().steps) {
        PressAt(time, at, button);
        at += 2;
    }
    PressAt(time, at + 2, BUTTON_R);
    EXPECT_EQ(RunTitleMenu(record), GetParam().expected);
    EXPECT_TRUE(ShowsOption(GetParam().expected));
    EXPECT_EQ(record.soundRequests, 0u) << "the menu's sound requests are played and cleared";
}

// The options form a ring of resume, new game, quit. Two steps back from resume pass quit and end
// on new game; three steps forward come round to resume. The three face buttons must add up to one
// step back to end on quit.
INSTANTIATE_TEST_SUITE_P(
    Presses, MenuSteps,
    ::testing::Values(StepCase{"BackFromResumeIsQuit", {BUTTON_LEFT}, CHOICE_QUIT},
                      StepCase{"UpIsBackToo", {BUTTON_UP, BUTTON_UP}, CHOICE_NEW_GAME},
                      StepCase{"ForwardFromQuitIsResume",
                               {BUTTON_RIGHT, BUTTON_DOWN, BUTTON_RIGHT},
                               CHOICE_RESUME},
                      StepCase{"FaceButtonsStepToo", {BUTTON_A, BUTTON_Y, BUTTON_B}, CHOICE_QUIT},
                      StepCase{"DownOnce", {BUTTON_DOWN}, CHOICE_NEW_GAME}),
    [](const auto& info) { return std::string(info.param.name); });

// The step is applied before the confirm is acted on, so one frame is enough to move to new game
// and return it.
TEST_F(TitleMenu, DirectionAndConfirmInOnePollReturnTheMovedSelection) {
    Push(ButtonPress(BUTTON_RIGHT));
    Push(ButtonPress(BUTTON_L));
    EXPECT_EQ(RunTitleMenu(record), CHOICE_NEW_GAME);
    EXPECT_TRUE(ShowsOption(CHOICE_NEW_GAME));
    EXPECT_EQ(time.sleeps, 1u);
    // The step's sound went out on channel 0.
    EXPECT_EQ(Mix_GetChunk(0), soundSlots[2]);
}

// One frame uses one direction: left goes back to quit, then right, still latched, goes forward to
// resume in the second frame, which also sees the confirm.
TEST_F(TitleMenu, LeftAndRightInOnePollAreUsedInTwoFrames) {
    Push(ButtonPress(BUTTON_LEFT));
    Push(ButtonPress(BUTTON_RIGHT));
    PressAt(time, 1, BUTTON_L);  // arrives during the first frame's sleep
    EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
    EXPECT_EQ(time.sleeps, 2u);
    EXPECT_EQ(inputState.buttonLatches[LATCH_RIGHT], 0);
    EXPECT_EQ(inputState.buttonLatches[LATCH_LEFT], 0);
}

// The menu ignores the start latch and does not clear it. The play loop finds it set and returns 1
// after a single frame, which has still counted 70 down to 69.
TEST_F(TitleMenu, StartOnTheMenuSurvivesAndEndsTheNextRunAfterOneFrame) {
    Push(ButtonPress(BUTTON_START));
    Push(ButtonPress(BUTTON_L));
    EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
    EXPECT_EQ(inputState.buttonLatches[LATCH_START], 1);

    std::srand(3);
    NewGame(record);
    const std::uint32_t before = time.now;
    EXPECT_EQ(RunPlayLoop(record), 1);
    EXPECT_EQ(time.now - before, FRAME_MS);
    EXPECT_EQ(record.countdown, 69);
}

TEST_F(TitleMenu, DirectionsLeftByAPlayRunMoveTheSelectionFromTheFirstFrame) {
    inputState.buttonLatches[LATCH_UP] = 1;
    inputState.buttonLatches[LATCH_DOWN] = 1;
    inputState.buttonLatches[LATCH_RIGHT] = 1;
    PressAt(time, 1, BUTTON_R);
    // First frame: back (up) to quit; a confirm then arrives; second frame:
    // forward (right) to resume, and confirm. Down is left for the play run.
    EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
    EXPECT_EQ(inputState.buttonLatches[LATCH_DOWN], 1);
}

TEST_F(TitleMenu, ClosingTheWindowOrEscapeChoosesQuit) {
    for (const SDL_Event& event : {QuitEvent(), KeyPress(SDLK_ESCAPE)}) {
        // Input state is global, so it is reset to keep the first event from deciding the second
        // run.
        inputState = InputState{};
        Push(event);
        EXPECT_EQ(RunTitleMenu(record), CHOICE_QUIT);
    }
}

// The full-screen keys switch the screen from the frame that polls them and
// are no menu keys: Alt+Return in particular does not confirm, where Return
// does.
TEST_F(TitleMenu, FullScreenKeysSwitchTheScreenAndNeitherStepNorConfirm) {
    Schedule(time, 2, KeyPress(SDLK_F11));
    PressAt(time, 4, BUTTON_DOWN);
    Schedule(time, 6, KeyPress(SDLK_RETURN, KMOD_LALT));
    PressAt(time, 8, BUTTON_DOWN);
    Schedule(time, 10, KeyPress(SDLK_KP_ENTER, KMOD_RALT));
    Schedule(time, 12, KeyPress(SDLK_RETURN));
    std::string shown;  // full screen (F) or window (w) after each frame
    // The hook is a plain function pointer and cannot capture, so the string travels through the
    // context pointer.
    time.onSleep = [](void* context) {
        *static_cast<std::string*>(context) += ShownFullScreen() ? 'F' : 'w';
    };
    time.onSleepContext = &shown;

    EXPECT_EQ(RunTitleMenu(record), CHOICE_QUIT) << "two steps forward from RESUME";
    EXPECT_TRUE(ShowsOption(CHOICE_QUIT));
    if (OnTheCompatibilityLayer()) {
        // One letter per frame, polled at 0 to 12 ms: F11 at 2 turns full screen on, Alt+Return at
        // 6 turns it off, Alt+Enter at 10 turns it on again, and the plain Return at 12 confirms
        // in the thirteenth frame.
        EXPECT_EQ(shown, "wwFFFFwwwwFFF");
    } else {
        EXPECT_EQ(shown, "wwwwwwwwwwwww") << "the classic SDL 1.2's dummy driver stays in a window";
    }
}

TEST_F(TitleMenu, ReturnAndKeypadEnterConfirm) {
    for (const SDLKey key : {SDLK_RETURN, SDLK_KP_ENTER}) {
        inputState = InputState{};
        // Relative to now, because the clock runs on from the previous key's pass.
        PressAt(time, time.now + 2, BUTTON_DOWN);
        Schedule(time, time.now + 4, KeyPress(key));
        EXPECT_EQ(RunTitleMenu(record), CHOICE_NEW_GAME);
        EXPECT_FALSE(ShownFullScreen());
    }
}

}  // namespace
