// Exact and efficient pacing: the same frames, waited out differently.
//
// Linked with --wrap for SDL_Flip, SDL_PollEvent, Mix_PlayChannelTimed and
// rand, so that every presented picture, every pass's poll, every started
// sound and every random draw of the game is seen here, while the virtual
// clock runs the loops.
#include "flow/pacing.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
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
int __real_SDL_PollEvent(SDL_Event* event);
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
// A pass (a frame of play or of the menu) is seen where its poll begins: the
// pass before it has then drawn, shown and sounded all it will.
struct Recorder {
    const GameRecord* record = nullptr;
    const VirtualTime* time = nullptr;
    std::vector<Frame> frames;  // one per flip
    std::vector<int> draws;     // made since the last frame
    std::vector<Frame> passes;  // one per ended pass, with the screen as drawn
    std::vector<int> passDraws;
    std::vector<std::pair<int, int>> passSounds;
    bool pollStarting = true;
    std::size_t pollsBegun = 0;
    std::multimap<std::size_t, int> presses;  // pushed for the poll after that many passes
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
    }
    return status;
}

namespace {

// The pass that has just ended, as drawn; called when the next one polls, and
// once after the last.
void EndPass(Recorder& watched) {
    Frame pass;
    pass.screen = ScreenHash();
    pass.record = ImageOfRecord(*watched.record);
    pass.draws = std::move(watched.passDraws);
    pass.sounds = std::move(watched.passSounds);
    watched.passDraws.clear();
    watched.passSounds.clear();
    watched.passes.push_back(std::move(pass));
}

}  // namespace

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
    if (recorder != nullptr && recorder->pollStarting) {
        recorder->pollStarting = false;
        if (recorder->pollsBegun > 0) {
            EndPass(*recorder);
        }
        const auto [first, last] = recorder->presses.equal_range(recorder->pollsBegun);
        for (auto it = first; it != last; ++it) {
            Push(ButtonPress(it->second));
        }
        ++recorder->pollsBegun;
    }
    const int got = __real_SDL_PollEvent(event);
    if (recorder != nullptr && got == 0) {
        recorder->pollStarting = true;
    }
    return got;
}

extern "C" int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    if (recorder != nullptr && !recorder->frames.empty()) {
        recorder->frames.back().sounds.emplace_back(channel, SlotOf(chunk));
    }
    if (recorder != nullptr) {
        recorder->passSounds.emplace_back(channel, SlotOf(chunk));
    }
    return __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}

extern "C" int __wrap_rand() {
    const int draw = __real_rand();
    if (recorder != nullptr) {
        recorder->draws.push_back(draw);
        recorder->passDraws.push_back(draw);
    }
    return draw;
}

namespace {

// Every test leaves the mode as the program starts, exact, and starts with no
// picture known to be on the screen.
class Pacing : public ::testing::Test {
protected:
    void SetUp() override { ForgetShownPicture(); }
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
        Pacing::SetUp();
        ASSERT_TRUE(session.started);
        std::srand(8);
        NewGame(record);
    }

    HeadlessGame session;
    VirtualTime time;
    VirtualClockScope clock{time};
    GameRecord record{};
};

TEST_F(PlayWait, ExactFramesSleepOneMillisecondStepsUntilSixtyHavePassed) {
    // costPerRead stands for the frame's own work: each tick reading finds the
    // clock that much further on.
    struct Case {
        std::uint32_t work;
        std::uint32_t sleeps;  // of 1 ms each
    };
    pacingMode = PACING_EXACT;
    for (const Case c :
         {Case{0, 60}, Case{7, 7}, Case{30, 1}, Case{59, 1}, Case{60, 0}, Case{75, 0}}) {
        time.costPerRead = c.work;
        time.sleeps = 0;
        time.reads = 0;
        const std::uint32_t start = time.now;
        EXPECT_FALSE(RunPlayFrame(record).requested);
        // The frame start is this frame's first reading; the next frame's
        // start is the reading after the one that ended the wait.
        EXPECT_GE(time.now - start - c.work, FRAME_MS) << "work " << c.work;
        EXPECT_EQ(time.sleeps, c.sleeps) << "work " << c.work;
        // The frame start, the first test, and one test after each sleep.
        EXPECT_EQ(time.reads, 2 + time.sleeps) << "work " << c.work;
    }
}

// Efficient frames end on a schedule 60 ms apart, whatever each frame's work
// took, as long as a frame starts less than a period behind it; one that
// starts a period or more behind begins a new schedule at its own start.
TEST_F(PlayWait, EfficientFramesEndOnAScheduleThatRestartsAfterAStall) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> work;  // ms of work, frame by frame
        std::vector<std::uint32_t> ends;  // ms after the first start at which each ends
    };
    const Case cases[] = {
        {"no work", {0, 0, 0}, {60, 120, 180}},
        {"work is absorbed", {7, 30, 59}, {60, 120, 180}},
        {"a long frame shortens only the next", {0, 75, 0, 0}, {60, 135, 180, 240}},
        {"a frame a whole period late starts anew", {0, 120, 0, 0}, {60, 180, 240, 300}},
        {"a stall gives no burst", {0, 500, 0, 0, 0}, {60, 560, 620, 680, 740}},
        {"work over the period in every frame", {70, 70, 70}, {70, 140, 210}},
    };
    pacingMode = PACING_EFFICIENT;
    for (const Case& c : cases) {
        time = VirtualTime{};
        time.now = 1000;
        StopFrameSchedule();
        std::vector<std::uint32_t> ends;
        for (const std::uint32_t work : c.work) {
            time.costPerRead = work;  // an efficient frame reads the ticks once
            time.reads = 0;
            EXPECT_FALSE(RunPlayFrame(record).requested) << c.what;
            EXPECT_EQ(time.reads, 1u) << c.what;
            ends.push_back(time.now - 1000);
        }
        EXPECT_EQ(ends, c.ends) << c.what;
        // Never two frames at once: every frame lasts, from its own start.
        for (std::size_t i = 1; i < ends.size(); ++i) {
            EXPECT_GT(ends[i] - ends[i - 1], 0u) << c.what << ", frame " << i + 1;
        }
    }
}

TEST_F(PlayWait, APlayRunStartsANewSchedule) {
    pacingMode = PACING_EFFICIENT;
    time.now = 1000;
    StopFrameSchedule();
    EXPECT_FALSE(RunPlayFrame(record).requested);
    EXPECT_EQ(time.now, 1060u);
    // A menu in between, shorter than one period: the run that follows is
    // not held to the old schedule (which would end its first frame at 1120).
    time.now = 1090;
    Push(ButtonPress(BUTTON_R));
    EXPECT_EQ(RunPlayLoop(record), 1);
    EXPECT_EQ(time.now, 1150u);
}

TEST_F(PlayWait, EfficientFrameSurvivesTheTickCounterWrapping) {
    pacingMode = PACING_EFFICIENT;
    time.now = 0xFFFFFFFFu - 20;
    time.closed = true;  // the safety net's moment has no meaning across the wrap
    EXPECT_FALSE(RunPlayFrame(record).requested);
    EXPECT_EQ(time.sleeps, 1u);
    EXPECT_EQ(time.now, 39u);
}

// ---------------------------------------------------------------- menu waits

class MenuWait : public Pacing {
protected:
    void SetUp() override {
        Pacing::SetUp();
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
        watched.pollsBegun = 0;
        inputState = InputState{};
        PressAt(time, 3, BUTTON_L);
        EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
        EXPECT_EQ(watched.pollsBegun, c.passes) << "mode " << c.mode;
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
    EXPECT_GE(watched.pollsBegun, 2u);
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

TEST_F(MenuWait, EfficientMenuAtRestShowsItsPictureOnceUntilTheWindowIsUncovered) {
    struct Case {
        bool uncovered;
        std::size_t flips;
    };
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        pacingMode = PACING_EFFICIENT;
        time = VirtualTime{};
        watched.frames.clear();
        watched.pollsBegun = 0;
        inputState = InputState{};
        ForgetShownPicture();
        if (c.uncovered) {
            SDL_Event expose{};
            expose.type = SDL_VIDEOEXPOSE;
            Schedule(time, 50, expose);
        }
        PressAt(time, 100, BUTTON_L);
        EXPECT_EQ(RunTitleMenu(record), CHOICE_RESUME);
        EXPECT_GE(watched.pollsBegun, 6u);
        ASSERT_EQ(watched.frames.size(), c.flips) << "uncovered " << c.uncovered;
        EXPECT_EQ(watched.frames.back().screen, watched.frames.front().screen);
    }
}

// ------------------------------------------- the same session in both modes

// Presses by pass: the press is pushed right after that many passes (frames
// of play or of the menu) ended, so it is polled in the next one whatever
// the clock says and whether or not a pass flipped.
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
    std::vector<Frame> frames;  // flipped
    std::vector<Frame> passes;  // drawn
    int status = -1;
    bool closed = true;
    std::string autosave;
    std::string hiscore;
};

// A seed whose boards let the script above take pairs, end the resumed game
// with a new best and play every sound: the C library's rand() of Windows
// deals other boards from a seed than glibc's.
#if defined(_WIN32)
constexpr unsigned SESSION_SEED = 3;
#else
constexpr unsigned SESSION_SEED = 20240611;
#endif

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
    std::srand(SESSION_SEED);
    run.status = RunOuterLoop(record);
    EndPass(watched);
    recorder = nullptr;
    pacingMode = PACING_EXACT;
    run.frames = std::move(watched.frames);
    run.passes = std::move(watched.passes);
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

std::vector<std::uint64_t> ScreensOf(const std::vector<Frame>& frames) {
    std::vector<std::uint64_t> screens;
    for (const Frame& frame : frames) {
        screens.push_back(frame.screen);
    }
    return screens;
}

// The screens of a flip sequence with runs of one picture taken once.
std::vector<std::uint64_t> Collapsed(const std::vector<Frame>& frames) {
    std::vector<std::uint64_t> screens = ScreensOf(frames);
    screens.erase(std::unique(screens.begin(), screens.end()), screens.end());
    return screens;
}

class SameSession : public Pacing, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(SameSession, BothModesDrawAndSoundTheSamePassesAndShowTheSamePictures) {
    const SessionRun exact = RunSession(PACING_EXACT, GetParam());
    const SessionRun efficient = RunSession(PACING_EFFICIENT, GetParam());

    // The session did what its script says, so the comparison covers it all.
    EXPECT_EQ(exact.status, STATUS_QUIT);
    EXPECT_FALSE(exact.closed) << "the script did not end the program";
    EXPECT_EQ(exact.autosave.size(), RECORD_SIZE);
    EXPECT_EQ(exact.passes.size(), 1006u);
    EXPECT_EQ(exact.frames.size(), exact.passes.size()) << "exact pacing flips every pass";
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

    // Pass for pass the same drawing, record, draws and sounds.
    ASSERT_EQ(efficient.passes.size(), exact.passes.size());
    for (std::size_t i = 0; i < exact.passes.size(); ++i) {
        const std::string want = Describe(exact.passes[i]);
        const std::string got = Describe(efficient.passes[i]);
        ASSERT_EQ(got, want) << "pass " << i + 1;
    }
    // The same pictures shown in the same order, except that efficient pacing
    // does not show a picture again that is already on the screen.
    const std::vector<std::uint64_t> exactShown = Collapsed(exact.frames);
    const std::vector<std::uint64_t> efficientShown = ScreensOf(efficient.frames);
    EXPECT_EQ(efficientShown, Collapsed(efficient.frames)) << "a picture was shown twice in a row";
    EXPECT_EQ(efficientShown, exactShown);
    EXPECT_LT(efficient.frames.size(), exact.frames.size()) << "the menu at rest flipped";
    EXPECT_EQ(efficient.status, exact.status);
    EXPECT_EQ(efficient.autosave, exact.autosave);
    EXPECT_EQ(efficient.hiscore, exact.hiscore);
}

// Work per tick reading: none, and a few milliseconds (the modes then read the
// clock a different number of times, and their virtual times part).
INSTANTIATE_TEST_SUITE_P(Work, SameSession, ::testing::Values(0u, 3u),
                         [](const auto& info) { return "work" + std::to_string(info.param); });

}  // namespace
