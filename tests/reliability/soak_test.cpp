// A long run of the real flow functions in virtual time: title menus, new
// games, resumes, leaves by every button, Escape and window closes, and games
// played on until they are over, all with seeded random presses. After every
// play run it checks the record, the save files, the open descriptors and the
// resident memory.
//
// TALVEN_SOAK_FRAMES sets the number of play frames (default 20000; the soak
// script runs 200000 or more in the sanitizer build), TALVEN_SOAK_SEED the
// seed of the presses and of the game's rand().
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "devices/buttons.h"
#include "devices/handheld_button.h"
#include "flow/clock.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "harness/headless_game.h"
#include "harness/scratch_dir.h"
#include "harness/virtual_clock.h"
#include "model/board_rules.h"
#include "model/game_record.h"
#include "persistence/save_files.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back (256 MiB by default) to catch late
// uses, which would make the resident size grow with every free; with no
// quarantine the resident size measures what the game keeps. Full unwinding
// lets LeakSanitizer see the SDL call a leak inside SDL2 came from, which
// the suppressions name. Options given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0:fast_unwind_on_malloc=0";
}
constexpr long RESIDENT_SLACK = 4L << 20;
#else
constexpr long RESIDENT_SLACK = 256L << 10;
#endif

namespace {

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

int PendingEvents() {
    SDL_Event events[8];
    return SDL_PeepEvents(events, 8, SDL_PEEKEVENT, SDL_ALLEVENTS);
}

RecordImage ImageOf(const GameRecord& record) {
    return ImageOfRecord(record);
}

// The interval that the score reached at the last scroll sets can only have
// fallen since, as the score only rises.
int LongestIntervalFor(std::int32_t score) {
    return score <= FAST_SCORE - 1 ? START_INTERVAL - score / 128 : FAST_INTERVAL;
}

std::string Describe(const GameRecord& record) {
    std::string text;
    char part[64];
    std::snprintf(part, sizeof part, "cursor (%d, %d) carrying %d, score %d, best %d, ",
                  record.cursorColumn, record.cursorRow, record.carriedElement, record.score,
                  record.bestScore);
    text += part;
    std::snprintf(part, sizeof part, "countdown %d/%d, playing %d, message %d, board",
                  record.countdown, record.interval, record.playing, record.message);
    text += part;
    for (const Cell cell : record.board) {
        std::snprintf(part, sizeof part, " %02x", cell);
        text += part;
    }
    return text;
}

struct Tally {
    long playFrames = 0;
    long menus = 0;
    long newGames = 0;
    long resumes = 0;
    long resumesWithoutSave = 0;
    long quits = 0;
    long leavesInProgress = 0;
    long leavesFinished = 0;
    long gameOvers = 0;
    long windowCloses = 0;
    long saves = 0;
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started);
        const long seed = EnvNumber("TALVEN_SOAK_SEED", 20240611);
        random.seed(static_cast<std::uint32_t>(seed));
        std::srand(static_cast<unsigned>(seed));
    }

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool Chance(int percent) { return Below(100) < percent; }

    void At(std::uint32_t at, const SDL_Event& event) { Schedule(clock, at, event); }

    // Presses for one title menu that end in `choice`, starting from the
    // latches a finished game may have left set (the menu consumes one of
    // them a frame, back before forward). Returns the moment of the confirm.
    std::uint32_t PlanMenu(MenuChoice choice) {
        int selection = CHOICE_RESUME;
        const auto& latches = inputState.buttonLatches;
        const int back = latches[LATCH_LEFT] + latches[LATCH_UP];
        const int forward = latches[LATCH_RIGHT] + latches[LATCH_DOWN];
        selection = (selection + 2 * back + forward) % MENU_ENTRIES;

        std::uint32_t at = clock.now + 10;
        if (choice == CHOICE_QUIT && Chance(30)) {
            At(at, KeyPress(SDLK_ESCAPE));
            return at;
        }
        static constexpr int WANDER[] = {BUTTON_UP, BUTTON_LEFT, BUTTON_DOWN, BUTTON_RIGHT,
                                         BUTTON_A,  BUTTON_B,    BUTTON_X,    BUTTON_Y,
                                         1,         3,           5,           7};
        for (int i = Below(5); i > 0; --i) {
            const int button = WANDER[Below(12)];
            At(at, ButtonPress(button));
            At(at + 1, ButtonRelease(button));
            at += 3;
            if (button == BUTTON_UP || button == BUTTON_LEFT || button == BUTTON_A ||
                button == BUTTON_Y) {
                selection = (selection + 2) % MENU_ENTRIES;
            } else if (button == BUTTON_DOWN || button == BUTTON_RIGHT || button == BUTTON_B ||
                       button == BUTTON_X) {
                selection = (selection + 1) % MENU_ENTRIES;
            }
        }
        // Start or Select in the menu stays latched and ends the next play run
        // at its first frame.
        if (Chance(3)) {
            At(at, ButtonPress(Chance(50) ? BUTTON_START : BUTTON_SELECT));
            at += 3;
        }
        while (selection != choice) {
            const bool stepBack = Chance(50);
            At(at, ButtonPress(stepBack ? (Chance(50) ? BUTTON_LEFT : BUTTON_Y)
                                        : (Chance(50) ? BUTTON_DOWN : BUTTON_B)));
            selection = (selection + (stepBack ? 2 : 1)) % MENU_ENTRIES;
            at += 3;
        }
        At(at, ButtonPress(Chance(50) ? BUTTON_L : BUTTON_R));
        return at;
    }

    // Random moves, one at most per frame, then the leave request after
    // `frames` frames. The first frame has no press: a run that a latched
    // Start ends there must leave nothing behind for the menu.
    void PlanPlay(std::uint32_t from, int frames) {
        static constexpr int MOVES[] = {BUTTON_UP, BUTTON_LEFT, BUTTON_DOWN, BUTTON_RIGHT,
                                        BUTTON_A,  BUTTON_B,    BUTTON_X,    BUTTON_Y,
                                        1,         3,           5,           7};
        const int pressPercent = 10 + Below(60);
        for (int frame = 2; frame < frames - 1; ++frame) {
            if (Chance(pressPercent)) {
                At(from + FRAME_MS * frame, ButtonPress(MOVES[Below(12)]));
            }
        }
        const std::uint32_t leaveAt = from + FRAME_MS * frames;
        const int how = Below(100);
        if (how < 2) {
            At(leaveAt, QuitEvent());
        } else if (how < 10) {
            At(leaveAt, KeyPress(SDLK_ESCAPE));
        } else {
            static constexpr int LEAVES[] = {BUTTON_L, BUTTON_R, BUTTON_START, BUTTON_SELECT};
            At(leaveAt, ButtonPress(LEAVES[Below(4)]));
        }
        clock.closeAt = leaveAt + 20 * FRAME_MS;
    }

    int PlayLength() {
        // Mostly short visits; some long enough for the board to push the
        // player off.
        return Chance(70) ? 1 + Below(200) : 200 + Below(1800);
    }

    std::int32_t BestScoreOnFile() {
        GameRecord probe{};
        LoadBestScore(probe);
        return probe.bestScore;
    }

    // The invariants of a game in progress or a finished game.
    void CheckRecord(const GameRecord& before) {
        SCOPED_TRACE(Describe(record));
        ASSERT_TRUE(IsPlausibleRecord(record));
        EXPECT_EQ(record.soundRequests, 0u);
        EXPECT_EQ(record.score % TAKE_POINTS, 0);
        EXPECT_GE(record.score, before.score);
        EXPECT_GE(record.interval, LongestIntervalFor(record.score));
        // A new row comes with one empty cell and cells only ever empty.
        for (int row = 0; row < BOARD_ROWS; ++row) {
            bool hasEmpty = false;
            for (int column = 0; column < BOARD_COLUMNS; ++column) {
                hasEmpty = hasEmpty || record.board[CellIndex(column, row)] == 0;
            }
            EXPECT_TRUE(hasEmpty) << "row " << row;
        }
        if (record.playing == 0) {
            EXPECT_GE(record.bestScore, record.score);
        }
        if (before.playing == 1 && record.playing == 0) {
            ++tally.gameOvers;
            if (record.score > best) {
                best = record.score;
                EXPECT_EQ(record.message, MESSAGE_NEW_BEST);
            } else {
                EXPECT_EQ(record.message, MESSAGE_GAME_OVER);
            }
        }
        EXPECT_EQ(record.bestScore, best);
        EXPECT_EQ(BestScoreOnFile(), best);
    }

    // The resources of the process, against their level after warm-up.
    void CheckResources() {
        const int descriptors = OpenDescriptorCount();
        const long resident = ResidentBytes();
        if (tally.playFrames < warmUpFrames) {
            baseDescriptors = descriptors;
            baseResident = resident;
            return;
        }
        EXPECT_LE(descriptors, baseDescriptors + DESCRIPTOR_SLACK)
            << "after " << tally.playFrames << " frames";
        EXPECT_LE(resident, baseResident + RESIDENT_SLACK)
            << "after " << tally.playFrames << " frames";
        peakDescriptors = std::max(peakDescriptors, descriptors);
        peakResident = std::max(peakResident, resident);
    }

    // One pass of the outer loop: a menu, and unless it quits, a play run.
    void Round() {
        // The first round resumes before anything was saved; every sixth quits.
        const int draw = tally.menus == 0 ? 0 : tally.menus % 6 == 5 ? 99 : Below(100);
        const MenuChoice choice = draw < 45   ? CHOICE_RESUME
                                  : draw < 92 ? CHOICE_NEW_GAME
                                              : CHOICE_QUIT;
        const std::uint32_t confirmAt = PlanMenu(choice);
        clock.closeAt = confirmAt + 1000;
        ++tally.menus;
        ASSERT_EQ(RunTitleMenu(record), choice);
        ASSERT_FALSE(clock.closed) << "the menu did not take its presses";
        ASSERT_TRUE(clock.script.empty());
        if (choice == CHOICE_QUIT) {
            ++tally.quits;
            Restart();
            return;
        }
        if (choice == CHOICE_RESUME) {
            ++tally.resumes;
            if (LoadAutosave(record)) {
                ASSERT_TRUE(lastSave.has_value());
                EXPECT_EQ(ImageOf(record), *lastSave) << "the game came back as it was saved";
            } else {
                ASSERT_FALSE(lastSave.has_value());
                ++tally.resumesWithoutSave;
                NewGame(record);
                ++tally.newGames;
            }
        } else {
            NewGame(record);
            ++tally.newGames;
        }
        LoadBestScore(record);
        const GameRecord before = record;

        const std::uint32_t start = clock.now;
        PlanPlay(start + FRAME_MS / 2, PlayLength());
        const std::uint8_t result = RunPlayLoop(record);
        ASSERT_FALSE(clock.closed) << "the play run missed its leave request";
        ASSERT_EQ((clock.now - start) % FRAME_MS, 0u);
        tally.playFrames += (clock.now - start) / FRAME_MS;
        // Presses after an early leave never arrive.
        clock.script.clear();
        ASSERT_EQ(PendingEvents(), 0);

        if (result == 1) {
            ++tally.leavesInProgress;
            SaveAutosave(record);
            ++tally.saves;
            GameRecord resumed{};
            ASSERT_TRUE(LoadAutosave(resumed)) << Describe(record);
            EXPECT_EQ(ImageOf(resumed), ImageOf(record));
            lastSave = ImageOf(record);
        } else {
            ++tally.leavesFinished;
        }
        CheckRecord(before);
        CheckResources();
        if (QuitRequested()) {
            ++tally.windowCloses;
            Restart();
        }
    }

    // What a fresh start of the program has: a zero record, no latches and
    // no requests; the files stay.
    void Restart() {
        record = GameRecord{};
        inputState.buttonLatches.fill(0);
        inputState.desktopRequests.fill(0);
    }

    static constexpr int DESCRIPTOR_SLACK = 2;

    HeadlessGame session;
    // A close of the window only when a run never ends: each run sets its own.
    VirtualTime clock = [] {
        VirtualTime time;
        time.closeAt = UINT32_MAX;
        return time;
    }();
    VirtualClockScope virtualClock{clock};
    std::mt19937 random;
    GameRecord record{};
    std::optional<RecordImage> lastSave;
    std::int32_t best = 0;
    Tally tally;
    long warmUpFrames = 0;
    int baseDescriptors = 0;
    int peakDescriptors = 0;
    long baseResident = 0;
    long peakResident = 0;
};

TEST_F(Soak, ManyGamesKeepTheirInvariantsAndTheProcessDoesNotGrow) {
    const long frames = EnvNumber("TALVEN_SOAK_FRAMES", 20000);
    warmUpFrames = std::max(2000L, frames / 10);
    while (tally.playFrames < frames && !HasFatalFailure() && !HasNonfatalFailure()) {
        Round();
    }
    std::printf(
        "soak: %ld play frames, %ld menus, %ld new games, %ld resumes (%ld without a save), "
        "%ld quits, %ld leaves of games in progress, %ld of finished games, %ld game overs, "
        "%ld window closes, %ld autosaves; best score %d\n",
        tally.playFrames, tally.menus, tally.newGames, tally.resumes, tally.resumesWithoutSave,
        tally.quits, tally.leavesInProgress, tally.leavesFinished, tally.gameOvers,
        tally.windowCloses, tally.saves, best);
    std::printf(
        "soak: descriptors %d after warm-up, at most %d after; resident %ld KiB after "
        "warm-up, at most %ld KiB after\n",
        baseDescriptors, peakDescriptors, baseResident / 1024, peakResident / 1024);
    EXPECT_GE(tally.playFrames, frames);
    // A soak that never reached one of the paths has not tested it (a few
    // thousand frames are enough to reach all of them).
    EXPECT_GT(tally.gameOvers, 0);
    EXPECT_GT(tally.leavesInProgress, 0);
    EXPECT_GT(tally.leavesFinished, 0);
    EXPECT_GT(tally.resumes - tally.resumesWithoutSave, 0);
    EXPECT_GT(tally.resumesWithoutSave, 0);
    EXPECT_GT(tally.quits, 0);
}

}  // namespace
