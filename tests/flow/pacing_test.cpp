// Exact and efficient pacing: the same frames, waited out differently.
//
// Linked with --wrap for SDL_Flip, Mix_PlayChannelTimed and rand, so that every
// presented picture, every started sound and every random draw of the game is
// seen here, frame by frame, while the virtual clock runs the loops.
#include "flow/pacing.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "devices/sound.h"
#include "flow/clock.h"
#include "flow/entry.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "harness/headless_game.h"
#include "harness/scratch_dir.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "presentation/pictures.h"

extern "C" {
int __real_SDL_Flip(SDL_Surface* screen);
int __real_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks);
int __real_rand();
}

namespace {

// One presented frame: what was on the screen, the record at that moment, the
// random draws made since the previous frame, and the sounds started after it.
struct Frame {
    std::uint64_t screen = 0;
    RecordImage record{};
    std::vector<int> draws;
    std::vector<std::pair<int, int>> sounds;  // channel, sound slot
    std::uint32_t at = 0;                     // virtual milliseconds at the flip
};

std::string Describe(const Frame& frame) {
    std::ostringstream out;
    out << "screen " << std::hex << frame.screen << ", record";
    for (const std::uint8_t byte : frame.record) {
        out << ' ' << std::setw(2) << std::setfill('0') << int{byte};
    }
    out << std::dec << ", " << frame.draws.size() << " draws:";
    for (const int draw : frame.draws) {
        out << ' ' << draw;
    }
    out << ", sounds:";
    for (const auto& [channel, slot] : frame.sounds) {
        out << " " << slot << "@" << channel;
    }
    return out.str();
}

// What the wrappers watch while a test runs the loops; nothing outside one.
struct Recorder {
    const GameRecord* record = nullptr;
    const VirtualTime* time = nullptr;
    std::vector<Frame> frames;
    std::vector<int> draws;                   // made since the last frame
    std::multimap<std::size_t, int> presses;  // pushed right after that many frames
};
Recorder* recorder = nullptr;

std::uint64_t ScreenHash() {
    const SDL_Surface* screen = pictures.screen;
    const auto rowBytes = static_cast<std::size_t>(screen->w * screen->format->BytesPerPixel);
    std::uint64_t hash = 14695981039346656037ull;
    for (int y = 0; y < screen->h; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
        for (std::size_t x = 0; x < rowBytes; ++x) {
            hash = (hash ^ row[x]) * 1099511628211ull;
        }
    }
    return hash;
}

int SlotOf(const Mix_Chunk* chunk) {
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
        if (soundSlots[slot] == chunk) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen) {
    const int status = __real_SDL_Flip(screen);
    if (recorder != nullptr) {
        Frame frame;
        frame.screen = ScreenHash();
        frame.record = ImageOfRecord(*recorder->record);
        frame.draws = std::move(recorder->draws);
        frame.at = recorder->time != nullptr ? recorder->time->now : 0;
        recorder->draws.clear();
        recorder->frames.push_back(std::move(frame));
        const auto [first, last] = recorder->presses.equal_range(recorder->frames.size());
        for (auto it = first; it != last; ++it) {
            Push(ButtonPress(it->second));
        }
    }
    return status;
}

extern "C" int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    if (recorder != nullptr && !recorder->frames.empty()) {
        recorder->frames.back().sounds.emplace_back(channel, SlotOf(chunk));
    }
    return __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}

extern "C" int __wrap_rand() {
    const int draw = __real_rand();
    if (recorder != nullptr) {
        recorder->draws.push_back(draw);
    }
    return draw;
}

namespace {

// Every test leaves the mode as the program starts: exact.
class Pacing : public ::testing::Test {
protected:
    void TearDown() override {
        pacingMode = PACING_EXACT;
        recorder = nullptr;
    }
};

TEST_F(Pacing, OnlyTalvenPacingEfficientChoosesTheEfficientMode) {
    struct Case {
        const char* value;  // nullptr: unset
        PacingMode expected;
    };
    const Case cases[] = {
        {nullptr, PACING_EXACT},       {"efficient", PACING_EFFICIENT},
        {"exact", PACING_EXACT},       {"", PACING_EXACT},
        {"Efficient", PACING_EXACT},   {"efficient ", PACING_EXACT},
        {"efficiently", PACING_EXACT},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv("TALVEN_PACING");
        } else {
            setenv("TALVEN_PACING", c.value, 1);
        }
        EXPECT_EQ(PacingFromEnvironment(), c.expected) << (c.value ? c.value : "unset");
        StartPacing();
        EXPECT_EQ(pacingMode, c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("TALVEN_PACING");
}

// ---------------------------------------------------------------- play waits

class PlayWait : public Pacing {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started);
        std::srand(8);
        NewGame(record);
    }

    HeadlessGame session;
    VirtualTime time;
    VirtualClockScope clock{time};
    GameRecord record{};
};

TEST_F(PlayWait, EfficientFramesSleepTheirRestOnceAndLastSixtyMilliseconds) {
    // costPerRead stands for the frame's own work: each tick reading finds the
    // clock that much further on.
    struct Case {
        std::uint32_t work;
        std::uint32_t exactSleeps;  // of 1 ms each
        std::uint32_t efficientSleeps;
    };
    for (const Case c : {Case{0, 60, 1}, Case{7, 7, 1}, Case{30, 1, 1}, Case{59, 1, 1},
                         Case{60, 0, 0}, Case{75, 0, 0}}) {
        for (const PacingMode mode : {PACING_EXACT, PACING_EFFICIENT}) {
            pacingMode = mode;
            time.costPerRead = c.work;
            time.sleeps = 0;
            time.reads = 0;
            const std::uint32_t start = time.now;
            EXPECT_FALSE(RunPlayFrame(record).requested);
            // The frame start is this frame's first reading; the next frame's
            // start is the reading after the one that ended the wait.
            const std::uint32_t lasted = time.now - start - c.work;
            EXPECT_GE(lasted, FRAME_MS) << "work " << c.work << ", mode " << mode;
            EXPECT_EQ(time.sleeps, mode == PACING_EXACT ? c.exactSleeps : c.efficientSleeps)
                << "work " << c.work << ", mode " << mode;
            // The frame start, the first test, and one test after each sleep.
            EXPECT_EQ(time.reads, 2 + time.sleeps) << "work " << c.work << ", mode " << mode;
            if (mode == PACING_EFFICIENT && c.work < FRAME_MS) {
                EXPECT_EQ(lasted, FRAME_MS + c.work) << "one sleep of the rest, work " << c.work;
            }
        }
    }
}

TEST_F(PlayWait, EfficientFrameSurvivesTheTickCounterWrapping) {
    pacingMode = PACING_EFFICIENT;
    time.now = 0xFFFFFFFFu - 20;
    time.closed = true;  // the safety net's moment has no meaning across the wrap
    EXPECT_FALSE(RunPlayFrame(record).requested);
    EXPECT_EQ(time.sleeps, 1u);
    EXPECT_EQ(time.now, 39u);
}

// A clock whose first sleep ends one millisecond early, as a tick counter that
// is late by one would show it: the efficient wait must check again and sleep
// the last millisecond.
std::uint32_t shortClockNow = 0;
int shortClockSleeps = 0;
std::uint32_t ShortTicks() {
    return shortClockNow;
}
void ShortDelay(std::uint32_t milliseconds) {
    shortClockNow += shortClockSleeps++ == 0 ? milliseconds - 1 : milliseconds;
}

TEST_F(PlayWait, EfficientWaitChecksAgainAfterItsSleep) {
    pacingMode = PACING_EFFICIENT;
    const Clock saved = gameClock;
    gameClock = Clock{ShortTicks, ShortDelay};
    shortClockNow = 1000;
    shortClockSleeps = 0;
    WaitUntilElapsed(1000, FRAME_MS);
    gameClock = saved;
    EXPECT_EQ(shortClockSleeps, 2);
    EXPECT_EQ(shortClockNow, 1000 + FRAME_MS);
}

// ---------------------------------------------------------------- menu waits

class MenuWait : public Pacing {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started);
        watched.record = &record;
        watched.time = &time;
        recorder = &watched;
    }

    HeadlessGame session;
    VirtualTime time;
    VirtualClockScope clock{time};
    GameRecord record{};
    Recorder watched;
};

TEST_F(MenuWait, EachModeWaitsItsOwnWayAndAConfirmationEndsTheMenuAtOnce) {
    // A confirmation pressed at 3 ms. Exact: four passes at 0, 1, 2 and 3 ms,
    // each sleeping 1 ms and reading no clock. Efficient: pass 1 at 0 ms reads
    // its start and the time before its one sleep of 16 ms; pass 2 at 16 ms
    // polls the press and returns without waiting.
    struct Case {
        PacingMode mode;
        std::size_t passes;
        std::uint32_t sleeps, reads, now;
    };
    for (const Case c : {Case{PACING_EXACT, 4, 4, 0, 4}, Case{PACING_EFFICIENT, 2, 1, 3, 16}}) {
        pacingMode = c.mode;
        time = VirtualTime{};
        watched.frames.clear();
        inputState = InputState{};
        PressAt(time, 3, BUTTON_L);
        EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
        EXPECT_EQ(watched.frames.size(), c.passes) << "mode " << c.mode;
        EXPECT_EQ(time.sleeps, c.sleeps) << "mode " << c.mode;
        EXPECT_EQ(time.reads, c.reads) << "mode " << c.mode;
        EXPECT_EQ(time.now, c.now) << "mode " << c.mode;
    }
}

TEST_F(MenuWait, EfficientPassThatTookItsTimeDoesNotSleep) {
    pacingMode = PACING_EFFICIENT;
    time.costPerRead = MENU_PASS_MS;
    PressAt(time, 40, BUTTON_L);
    EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
    EXPECT_EQ(time.sleeps, 0u);
    EXPECT_GE(watched.frames.size(), 2u);
}

TEST_F(MenuWait, APressReachesTheScreenWithinOnePass) {
    // Presses at every phase of a pass; each one steps the selection, so the
    // first frame that differs from the one before shows it.
    const std::uint32_t pressAt[] = {1, 8, 15, 16, 17, 31, 32, 47, 50, 63};
    for (const PacingMode mode : {PACING_EXACT, PACING_EFFICIENT}) {
        pacingMode = mode;
        const std::uint32_t pass = mode == PACING_EXACT ? 1 : MENU_PASS_MS;
        for (const std::uint32_t offset : pressAt) {
            watched.frames.clear();
            inputState = InputState{};
            const std::uint32_t start = time.now;
            PressAt(time, start + offset, BUTTON_RIGHT);
            PressAt(time, start + offset, BUTTON_L);
            EXPECT_EQ(RunTitleMenu(record), CHOICE_NEW_GAME);
            ASSERT_GE(watched.frames.size(), 2u);
            const Frame& shown = watched.frames.back();
            EXPECT_NE(shown.screen, watched.frames.front().screen);
            EXPECT_LE(shown.at - (start + offset), pass) << "mode " << mode << ", at " << offset;
        }
    }
}

// ------------------------------------------- the same session in both modes

// Presses by frame: the press is pushed right after that many frames were
// presented, so it is polled in the next one whatever the clock says.
const std::multimap<std::size_t, int> SESSION = {
    // Title menu: forward twice, back once, confirm: a new game.
    {1, BUTTON_RIGHT},
    {3, BUTTON_RIGHT},
    {4, BUTTON_LEFT},
    {6, BUTTON_L},
    // Play from frame 8: up into the prepared rows (steps, takes or
    // refusals), sideways, two directions in one poll, then leave.
    {12, BUTTON_UP},
    {15, BUTTON_UP},
    {18, BUTTON_UP},
    {21, BUTTON_UP},
    {24, BUTTON_RIGHT},
    {27, BUTTON_DOWN},
    {30, BUTTON_LEFT},
    {30, BUTTON_RIGHT},
    {35, BUTTON_RIGHT},
    {108, BUTTON_R},
    // The menu again: resume the saved game and play it out; leave long
    // after it ended, with a direction that the menu then uses.
    {112, BUTTON_L},
    {995, BUTTON_LEFT},
    {1000, BUTTON_START},
    // The menu with "quit" selected: confirm it.
    {1005, BUTTON_L},
};

struct SessionRun {
    std::vector<Frame> frames;
    int status = -1;
    bool closed = true;
    std::string autosave;
    std::string hiscore;
};

SessionRun RunSession(PacingMode mode, std::uint32_t work) {
    SessionRun run;
    HeadlessGame session;
    if (!session.started) {
        ADD_FAILURE() << "the game did not start";
        return run;
    }
    VirtualTime time;
    time.costPerRead = work;
    VirtualClockScope clock{time};
    GameRecord record{};
    Recorder watched;
    watched.record = &record;
    watched.presses = SESSION;
    recorder = &watched;
    pacingMode = mode;
    std::srand(20240611);
    run.status = RunOuterLoop(record);
    recorder = nullptr;
    pacingMode = PACING_EXACT;
    run.frames = std::move(watched.frames);
    run.closed = time.closed;
    run.autosave = ReadFileBytes(AUTOSAVE_FILE);
    run.hiscore = ReadFileBytes(HISCORE_FILE);
    return run;
}

bool AnyFrame(const SessionRun& run, auto&& test) {
    for (const Frame& frame : run.frames) {
        if (test(frame)) {
            return true;
        }
    }
    return false;
}

class SameSession : public Pacing, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SameSession, BothModesPresentDrawAndSoundTheSameFrames) {
    const SessionRun exact = RunSession(PACING_EXACT, GetParam());
    const SessionRun efficient = RunSession(PACING_EFFICIENT, GetParam());

    // The session did what its script says, so the comparison covers it all.
    EXPECT_EQ(exact.status, STATUS_QUIT);
    EXPECT_FALSE(exact.closed) << "the script did not end the program";
    EXPECT_EQ(exact.autosave.size(), RECORD_SIZE);
    EXPECT_EQ(exact.frames.size(), 1006u);
    const auto record = [](const Frame& f) { return RecordFromImage(f.record); };
    EXPECT_TRUE(AnyFrame(exact, [&](const Frame& f) { return record(f).score > 0; }))
        << "no pair was taken";
    EXPECT_TRUE(AnyFrame(exact, [&](const Frame& f) {
        return record(f).playing == 0 && record(f).message == MESSAGE_NEW_BEST;
    })) << "the resumed game did not end with a new best";
    EXPECT_FALSE(exact.hiscore.empty());
    for (const int slot : {1, 2, 3, 4}) {
        EXPECT_TRUE(AnyFrame(exact,
                             [&](const Frame& f) {
                                 for (const auto& sound : f.sounds) {
                                     if (sound.second == slot) {
                                         return true;
                                     }
                                 }
                                 return false;
                             }))
            << "sound " << slot << " never played";
    }
    EXPECT_TRUE(AnyFrame(exact, [](const Frame& f) { return f.draws.size() > 100; }))
        << "no dissolve frame";

    // Frame for frame the same.
    ASSERT_EQ(efficient.frames.size(), exact.frames.size());
    for (std::size_t i = 0; i < exact.frames.size(); ++i) {
        const std::string want = Describe(exact.frames[i]);
        const std::string got = Describe(efficient.frames[i]);
        ASSERT_EQ(got, want) << "frame " << i + 1;
    }
    EXPECT_EQ(efficient.status, exact.status);
    EXPECT_EQ(efficient.autosave, exact.autosave);
    EXPECT_EQ(efficient.hiscore, exact.hiscore);
}

// Work per tick reading: none, and a few milliseconds (the modes then read the
// clock a different number of times, and their virtual times part).
INSTANTIATE_TEST_SUITE_P(Work, SameSession, ::testing::Values(0u, 3u),
                         [](const auto& info) { return "work" + std::to_string(info.param); });

}  // namespace
