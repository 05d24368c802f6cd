/*
 * Feeds made-up SDL joystick events through PollButtons and checks which latches come out, for a
 * standard controller and for the handheld's own joystick. A batch of events stands for one frame:
 * it is queued, polled once, and the latches are then consumed. Stick and hat positions stay in
 * the global inputState from one batch to the next, so several expectations depend on the calls
 * before them. The last two tests check how the layout is chosen from the environment and from
 * whether a joystick is attached.
 */
#include "devices/game_pad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "devices/buttons.h"
#include "harness/virtual_clock.h"
#include "support/sdl_session.h"

namespace {

// Standard controller layout numbers.
enum PadButton {
    // The order matters, since these values go into the events as raw button numbers. Counting
    // from 0 makes DPAD_RIGHT 14, so 15 is the first number past the layout.
    SOUTH = 0,
    EAST,
    WEST,
    NORTH,
    BACK,
    GUIDE,
    START,
    LEFT_STICK,
    RIGHT_STICK,
    LEFT_SHOULDER,
    RIGHT_SHOULDER,
    DPAD_UP,
    DPAD_DOWN,
    DPAD_LEFT,
    DPAD_RIGHT
};

// A hat value is a bit mask of directions, so one event can carry two, as SDL_HAT_LEFTDOWN does.
// Each event reports the hat's whole new position, not a change.
SDL_Event HatMove(Uint8 value, Uint8 hat = 0) {
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.type = SDL_JOYHATMOTION;
    event.jhat.hat = hat;
    event.jhat.value = value;
    return event;
}

// Standard controller layout axes.
enum PadAxis { LEFT_X = 0, LEFT_Y, RIGHT_X, RIGHT_Y, LEFT_TRIGGER, RIGHT_TRIGGER };

// Positive values are right on LEFT_X and down on LEFT_Y, so a push up is negative. The range is
// lopsided: -32768 to 32767.
SDL_Event AxisMove(Uint8 axis, Sint16 value) {
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = axis;
    event.jaxis.value = value;
    return event;
}

// gtest builds a fresh fixture for each test, but inputState is global and outlives it, hence the
// reset in SetUp. Without it a stick left pushed by one test would swallow the first step of the
// next.
class PadInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.started()) << sdl.error();
        inputState = InputState{};
    }

    // Polls the events with the given layout; returns the latches they set.
    std::vector<int> LatchesAfter(PadLayout layout, const std::vector<SDL_Event>& events) {
        // Set before the poll, because the layout decides how PollButtons reads the queued events.
        inputState.padLayout = layout;
        for (const SDL_Event& event : events) {
            Push(event);
        }
        // One poll for the whole batch, so a push and its return can fall within the same frame.
        PollButtons();
        std::vector<int> set;
        // Going through all latches also clears them, so a later call reports new ones alone. The
        // result is in ascending latch order, and expected lists must be written in that order
        // too.
        for (int latch = 0; latch < LATCH_COUNT; ++latch) {
            if (ConsumeLatch(static_cast<Latch>(latch))) {
                set.push_back(latch);
            }
        }
        return set;
    }

    SdlSession sdl;
};

TEST_F(PadInput, EveryStandardPadButtonReachesTheHandheldLatch) {
    struct Case {
        int padButton;
        std::vector<int> latches;
    };
    // An empty list means the button must set no latch. The numbers 15, 20 and 255 lie past the
    // layout, 255 being the highest an SDL button event can hold.
    const Case cases[] = {
        {SOUTH, {LATCH_DOWN}},
        {EAST, {LATCH_RIGHT}},
        {WEST, {LATCH_LEFT}},
        {NORTH, {LATCH_UP}},
        {BACK, {LATCH_START}},
        {GUIDE, {}},
        {START, {LATCH_START}},
        {LEFT_STICK, {}},
        {RIGHT_STICK, {}},
        {LEFT_SHOULDER, {LATCH_SHOULDER}},
        {RIGHT_SHOULDER, {LATCH_SHOULDER}},
        {DPAD_UP, {LATCH_UP}},
        {DPAD_DOWN, {LATCH_DOWN}},
        {DPAD_LEFT, {LATCH_LEFT}},
        {DPAD_RIGHT, {LATCH_RIGHT}},
        {15, {}},
        {20, {}},
        {255, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {ButtonPress(c.padButton)}), c.latches)
            << "pad button " << c.padButton;
    }
}

TEST_F(PadInput, TheHandheldsOwnJoystickKeepsItsNumbers) {
    // Under the standard layout these would mean other latches entirely.
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {ButtonPress(12)}), std::vector<int>{LATCH_LEFT});
    // The same number is SOUTH in the standard layout, where it gives LATCH_DOWN.
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {ButtonPress(0)}), std::vector<int>{LATCH_UP});
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {ButtonPress(10)}), std::vector<int>{LATCH_SHOULDER});
    // Hat and stick moves set nothing in this layout, even at full deflection.
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {HatMove(SDL_HAT_UP)}), std::vector<int>{});
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {AxisMove(LEFT_X, 32767)}), std::vector<int>{});
    EXPECT_EQ(LatchesAfter(PAD_HANDHELD, {AxisMove(LEFT_Y, -32768)}), std::vector<int>{});
}

// Each move of the left stick is polled in a frame of its own; the letter of
// a move is the direction latch it set (U, D, L, R), "-" for none.
TEST_F(PadInput, TheLeftStickStepsOncePerPushPastTheThreshold) {
    struct Case {
        const char* what;
        std::vector<std::pair<PadAxis, int>> moves;
        const char* steps;
    };
    // Two thresholds keep a shaky stick from repeating: a step needs STICK_PUSH or more, and the
    // next one the same way needs a value below STICK_RELEASE first. In the jitter case 16500
    // steps, 9000 is not low enough to release, and so 17000 adds nothing. Crossing to the
    // opposite side steps at once, without a stop at the centre. The fixed numbers hold STICK_PUSH
    // above 12000 and at most 16500, and STICK_RELEASE at most 9000.
    const Case cases[] = {
        {"a push right, held, let go", {{LEFT_X, 30000}, {LEFT_X, 32767}, {LEFT_X, 0}}, "R--"},
        {"push, back, push again", {{LEFT_X, 20000}, {LEFT_X, 0}, {LEFT_X, 20000}}, "R-R"},
        {"exactly at the push threshold", {{LEFT_X, STICK_PUSH}}, "R"},
        {"just short of it", {{LEFT_X, STICK_PUSH - 1}, {LEFT_X, -(STICK_PUSH - 1)}}, "--"},
        {"jitter about the threshold",
         {{LEFT_X, 16500}, {LEFT_X, 16000}, {LEFT_X, 16800}, {LEFT_X, 9000}, {LEFT_X, 17000}},
         "R----"},
        {"back just inside the release threshold, then pushed",
         {{LEFT_X, 20000}, {LEFT_X, STICK_RELEASE - 1}, {LEFT_X, 20000}},
         "R-R"},
        {"back only to the release threshold, then pushed",
         {{LEFT_X, 20000}, {LEFT_X, STICK_RELEASE}, {LEFT_X, 20000}},
         "R--"},
        {"left, then up", {{LEFT_X, -32768}, {LEFT_X, 0}, {LEFT_Y, -20000}, {LEFT_Y, 0}}, "L-U-"},
        {"down", {{LEFT_Y, 32767}, {LEFT_Y, 100}}, "D-"},
        {"the way back overshoots a little",
         {{LEFT_X, -32768}, {LEFT_X, 12000}, {LEFT_X, 0}},
         "L--"},
        {"a flick straight across", {{LEFT_X, 32767}, {LEFT_X, -32768}, {LEFT_X, 32767}}, "RLR"},
        {"a diagonal steps both ways", {{LEFT_X, 23170}, {LEFT_Y, -23170}}, "RU"},
        {"each axis holds on its own",
         {{LEFT_X, 30000}, {LEFT_Y, 30000}, {LEFT_X, 31000}, {LEFT_Y, 0}, {LEFT_Y, 30000}},
         "RD--D"},
        {"the right stick and the triggers",
         {{RIGHT_X, 32767}, {RIGHT_Y, -32768}, {LEFT_TRIGGER, 32767}, {RIGHT_TRIGGER, 32767}},
         "----"},
    };
    const std::map<int, char> letters = {
        {LATCH_UP, 'U'}, {LATCH_DOWN, 'D'}, {LATCH_LEFT, 'L'}, {LATCH_RIGHT, 'R'}};
    for (const Case& c : cases) {
        // Some cases end with the stick still pushed. The second ends at 20000 to the right, and
        // without this reset the third would give "-" instead of "R".
        inputState = InputState{};
        std::string steps;
        for (const auto& [axis, value] : c.moves) {
            const std::vector<int> set =
                LatchesAfter(PAD_GAME_CONTROLLER,
                             {AxisMove(static_cast<Uint8>(axis), static_cast<Sint16>(value))});
            if (set.empty()) {
                steps += '-';
            }
            // A move that set two latches would add two letters, and a latch that is no direction
            // adds "?", so either spoils the comparison.
            for (const int latch : set) {
                steps += letters.count(latch) != 0 ? letters.at(latch) : '?';
            }
        }
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

// As with a button pressed and released between two polls, the push counts.
TEST_F(PadInput, APushAndItsReturnWithinOneFrameStillStep) {
    // The stick is back at 0 when the poll ends, so a check of its final position alone would miss
    // the push.
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {AxisMove(LEFT_Y, 32767), AxisMove(LEFT_Y, 0)}),
              std::vector<int>{LATCH_DOWN});
    // Two pushes in one frame are one latch, as two presses of a button are.
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {AxisMove(LEFT_X, -32768), AxisMove(LEFT_X, 0),
                                                 AxisMove(LEFT_X, -32768)}),
              std::vector<int>{LATCH_LEFT});
}

// These calls form one sequence: a direction latches when its bit is set now and was not in the
// hat's previous position. From up to up-right the up bit stays, so right alone is new.
TEST_F(PadInput, AHatDpadPressesEachDirectionAsItAppears) {
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {HatMove(SDL_HAT_UP)}), std::vector<int>{LATCH_UP});
    // Held up, then rolled to up-right: only right is new.
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {HatMove(SDL_HAT_RIGHTUP)}),
              std::vector<int>{LATCH_RIGHT});
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {HatMove(SDL_HAT_CENTERED)}), std::vector<int>{});
    EXPECT_EQ(LatchesAfter(PAD_GAME_CONTROLLER, {HatMove(SDL_HAT_LEFTDOWN)}),
              (std::vector<int>{LATCH_DOWN, LATCH_LEFT}));
    // A second hat is not the d-pad.
    EXPECT_EQ(
        LatchesAfter(PAD_GAME_CONTROLLER, {HatMove(SDL_HAT_CENTERED), HatMove(SDL_HAT_UP, 1)}),
        std::vector<int>{});
}

// The variable is changed between calls, so DetectPadLayout has to look it up afresh each time. A
// null value stands for the variable being unset.
TEST(PadLayoutChoice, OnlyTheCompatibilityLayersControllerModeMeansTheStandardLayout) {
    const std::pair<const char*, PadLayout> cases[] = {{nullptr, PAD_HANDHELD},
                                                       {"0", PAD_HANDHELD},
                                                       {"", PAD_HANDHELD},
                                                       {"1", PAD_GAME_CONTROLLER}};
    for (const auto& [value, layout] : cases) {
        if (value == nullptr) {
            unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
        } else {
            setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", value, 1);
        }
        EXPECT_EQ(DetectPadLayout(), layout) << (value ? value : "unset");
    }
    // The environment belongs to the whole process, so the setting would otherwise carry over into
    // later tests.
    unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
}

TEST(PadLayoutChoice, WithoutAJoystickInputKeepsTheHandheldNumbers) {
    setenv("SDL12COMPAT_USE_GAME_CONTROLLERS", "1", 1);
    SdlSession sdl;
    ASSERT_TRUE(sdl.started());
    if (SDL_NumJoysticks() > 0) {
        GTEST_SKIP() << "a joystick is attached";
    }
    // Starts from the opposite of the expected layout, so the check passes only if StartInput
    // itself sets the handheld one, although the variable asks for controllers. Having no joystick
    // is not a failure: StartInput still returns true.
    inputState.padLayout = PAD_GAME_CONTROLLER;
    EXPECT_TRUE(StartInput());
    EXPECT_EQ(inputState.padLayout, PAD_HANDHELD);
    unsetenv("SDL12COMPAT_USE_GAME_CONTROLLERS");
}

}  // namespace
