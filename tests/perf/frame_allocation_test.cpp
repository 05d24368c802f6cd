// After start-up, frames allocate nothing: play frames on every kind of board,
// the frames in which a game ends and the screen dissolves, and title-menu
// frames. Each case runs whole frames through the real loop code, with a
// virtual clock so that the pacing wait costs no time, and counts every heap
// allocation the main thread makes during them, SDL's included (with the
// dummy video driver the tests use, SDL makes none per frame). Presses are
// pushed into SDL's queue between frames, outside the count.
//
// SDL2 allocates one small node the first time a picture is blitted to the
// screen (the picture's blit map joins the screen's list), once per picture
// and run. Every case therefore starts after each picture has been drawn once.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "flow/clock.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "harness/allocation_counter.h"
#include "harness/board_picture.h"
#include "harness/headless_game.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "presentation/renderer.h"

namespace {

constexpr int NO_PRESS = -1;

constexpr int WARM_UP_FRAMES = 3;  // the first frames after start-up are not counted
constexpr int COUNTED_FRAMES = 40;

// Allocations of all sizes, through every entry point the counter watches:
// if any goes uncounted, a zero from the frame tests means nothing.
struct Probe {
    const char* name;
    void (*allocate)();
};
void* volatile sink;
const Probe PROBES[] = {
    {"malloc",
     [] {
         sink = std::malloc(24);
         std::free(sink);
     }},
    {"calloc",
     [] {
         sink = std::calloc(3, 40);
         std::free(sink);
     }},
    {"realloc",
     [] {
         sink = std::realloc(nullptr, 4096);
         std::free(sink);
     }},
    {"operator new",
     [] {
         sink = ::operator new(64);
         ::operator delete(sink);
     }},
    {"aligned operator new",
     [] {
         sink = ::operator new (256, std::align_val_t{64});
         ::operator delete (sink, std::align_val_t{64});
     }},
    {"large block",
     [] {
         sink = std::malloc(1 << 20);
         std::free(sink);
     }},
    {"std::string growth",
     [] {
         std::string text = "x";
         for (int i = 0; i < 64; ++i)
             text += 'x';
         sink = text.data();
     }},
    {"strdup",
     [] {
         sink = strdup("a string on the heap");
         std::free(sink);
     }},
};

void PrintTo(const Probe& probe, std::ostream* out) {
    *out << probe.name;
}

class AllocationProbe : public ::testing::TestWithParam<Probe> {};

TEST_P(AllocationProbe, IsCounted) {
    StartCounting();
    GetParam().allocate();
    const AllocationCount count = StopCounting();
    EXPECT_GE(count.thisThread, 1) << GetParam().name << " went uncounted";
}

TEST_P(AllocationProbe, IsNotCountedWhilePaused) {
    StartCounting();
    PauseCounting();
    GetParam().allocate();
    const AllocationCount count = StopCounting();
    EXPECT_EQ(count.thisThread, 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Probes, AllocationProbe, ::testing::ValuesIn(PROBES),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

constexpr const char* FULL_BOARD = R"(
    12 13 21 23 31
    32 10 20 30 01
    02 03 12 13 21
    23 31 32 10 20
    30 01 02 03 12
    13 21 23 31 32
    10 20 .. 01 02)";

class FrameAllocations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started);
        DrawEveryPictureOnce();
        clock.now = 1000;
        virtualClock.emplace(clock);
        std::srand(7);
    }
    void TearDown() override { virtualClock.reset(); }

    // Board frames with all four elements, the shield, both cursor pictures
    // and the font; dissolving frames; the menu with each option.
    static void DrawEveryPictureOnce() {
        GameRecord record{};
        SetBoard(record, FULL_BOARD);
        record.playing = 1;
        record.countdown = 3;  // the cursor changes picture at every frame
        rendererState = RENDERER_START_STATE;
        DrawFrame(record);
        DrawFrame(record);
        record.playing = 0;
        record.message = MESSAGE_GAME_OVER;
        DrawFrame(record);
        DrawFrame(record);
        for (std::int16_t option = 0; option < MENU_ENTRIES; ++option)
            DrawMenu(option);
        rendererState = RENDERER_START_STATE;
    }

    HeadlessGame session;
    VirtualTime clock;
    std::optional<VirtualClockScope> virtualClock;
};

struct PlayCase {
    const char* name;
    const char* board;
    std::uint8_t column, row, carried;
    std::int16_t countdown, interval;
    std::int32_t score;
    std::uint8_t playing;      // 0: the game is over and the screen dissolves
    std::vector<int> presses;  // one per frame, in turn
    // What the frames must have done, so that a zero count is a count of real work.
    std::function<::testing::AssertionResult(const GameRecord&)> didTheWork;
};

void PrintTo(const PlayCase& c, std::ostream* out) {
    *out << c.name;
}

::testing::AssertionResult Holds(bool condition, const std::string& what) {
    if (condition)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what;
}

constexpr const char* EMPTY = R"(
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..)";

// The player stands at (0, 0) carrying 1 under a pair that refuses it: the
// next scroll pushes the player off the board.
constexpr const char* DOOMED = R"(
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    23 .. .. .. ..
    .. .. .. .. ..)";

const std::vector<PlayCase> PLAY_CASES = {
    {"MovesOnAnEmptyBoard",
     EMPTY,
     2,
     3,
     1,
     40,
     40,
     100,
     1,
     {BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_UP, BUTTON_LEFT, BUTTON_LEFT, BUTTON_LEFT,
      BUTTON_LEFT, BUTTON_LEFT, BUTTON_DOWN},
     [](const GameRecord& r) {
         return Holds(r.cursorRow != 3 || r.cursorColumn != 2, "the player never moved");
     }},
    {"TakesAndRefusalsOnAFullBoard",
     FULL_BOARD,
     2,
     0,
     1,
     60,
     60,
     100,
     1,
     {BUTTON_LEFT, BUTTON_UP, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_DOWN, BUTTON_UP, BUTTON_LEFT,
      BUTTON_UP},
     [](const GameRecord& r) { return Holds(r.score > 100, "no pair was taken"); }},
    {"TremblingBoardWarnsAndScrolls",
     FULL_BOARD,
     2,
     3,
     1,
     9,
     18,
     100,
     1,
     {NO_PRESS},
     [](const GameRecord& r) {
         return Holds(r.playing == 1 && r.cursorRow == 1, "the board did not scroll twice");
     }},
    {"GameEndsAndTheScreenDissolves",
     DOOMED,
     0,
     0,
     1,
     6,
     40,
     100,
     1,
     {NO_PRESS, BUTTON_UP},
     [](const GameRecord& r) {
         return Holds(
             r.playing == 0 && rendererState.lastPlaying == 0 && r.message == MESSAGE_GAME_OVER,
             "the game did not end");
     }},
    {"DissolvingScreenAfterTheGame",
     FULL_BOARD,
     0,
     ROW_OFF_BOARD,
     1,
     40,
     40,
     100,
     0,
     {BUTTON_LEFT, BUTTON_RIGHT, NO_PRESS},
     [](const GameRecord& r) { return Holds(r.playing == 0, "the game came back to life"); }},
};

class PlayFrameAllocations : public FrameAllocations,
                             public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlayFrameAllocations, NoneInAnyFrame) {
    const PlayCase& c = GetParam();
    GameRecord record{};
    SetBoard(record, c.board);
    record.cursorColumn = c.column;
    record.cursorRow = c.row;
    record.carriedElement = c.carried;
    record.countdown = c.countdown;
    record.interval = c.interval;
    record.score = c.score;
    record.bestScore = 1000000;  // no new best: ending a game writes no file
    record.playing = c.playing;
    record.message = c.playing == 1 ? MESSAGE_SCORE : MESSAGE_GAME_OVER;
    rendererState.lastPlaying = c.playing;

    AllocationCount total;
    for (int frame = 0; frame < WARM_UP_FRAMES + COUNTED_FRAMES; ++frame) {
        const int press = c.presses[frame % c.presses.size()];
        if (press != NO_PRESS)
            Push(ButtonPress(press));
        const bool counted = frame >= WARM_UP_FRAMES;
        if (counted)
            StartCounting();
        const bool left = RunPlayFrame(record).requested;
        if (counted) {
            const AllocationCount count = StopCounting();
            total.thisThread += count.thisThread;
            total.otherThreads += count.otherThreads;
        }
        ASSERT_FALSE(left) << "frame " << frame;
    }
    EXPECT_EQ(total.thisThread, 0) << "in " << COUNTED_FRAMES << " frames";
    EXPECT_TRUE(c.didTheWork(record));
    RecordProperty("other_thread_allocations", std::to_string(total.otherThreads));
}

INSTANTIATE_TEST_SUITE_P(Frames, PlayFrameAllocations, ::testing::ValuesIn(PLAY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameAllocations, NoneInTitleMenuFrames) {
    // Each sleep ends a menu frame: a step to the right for the next frame,
    // and after the counted frames the L shoulder to confirm. Counting starts
    // once the warm-up frames are over and pauses while presses are pushed.
    int frames = 0;
    clock.onSleepContext = &frames;
    clock.onSleep = [](void* context) {
        int& frames = *static_cast<int*>(context);
        ++frames;
        PauseCounting();
        if (frames == WARM_UP_FRAMES)
            StartCounting();
        Push(ButtonPress(frames < WARM_UP_FRAMES + COUNTED_FRAMES ? BUTTON_RIGHT : BUTTON_L));
        if (frames >= WARM_UP_FRAMES)
            ResumeCounting();
    };
    GameRecord record{};
    const MenuChoice choice = RunTitleMenu(record);
    const AllocationCount count = StopCounting();

    EXPECT_EQ(count.thisThread, 0) << "in " << COUNTED_FRAMES << " menu frames";
    // One step per frame after the first, none in the frame that confirms.
    const int steps = WARM_UP_FRAMES + COUNTED_FRAMES - 1;
    EXPECT_EQ(frames, WARM_UP_FRAMES + COUNTED_FRAMES + 1);
    EXPECT_EQ(choice, static_cast<MenuChoice>(steps % MENU_ENTRIES));
    RecordProperty("other_thread_allocations", std::to_string(count.otherThreads));
}

}  // namespace
