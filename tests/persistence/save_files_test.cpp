#include "persistence/save_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"
#include "persistence/file_look.h"

namespace fs = std::filesystem;

namespace {

GameRecord GameInProgress(unsigned seed) {
    GameRecord record{};
    std::srand(seed);
    NewGame(record);
    return record;
}

GameRecord FinishedGame() {
    GameRecord record = GameInProgress(4);
    record.playing = 0;
    record.cursorRow = ROW_OFF_BOARD;
    record.message = MESSAGE_NEW_BEST;
    record.score = 340;
    record.countdown = 41;
    return record;
}

class SaveFiles : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(SaveFiles, BestScoreRoundTripsAcrossTheWholeRange) {
    for (const std::int32_t best : {0, 10, -1, -123456, INT32_MAX, INT32_MAX - 10, INT32_MIN}) {
        fs::remove(HISCORE_FILE);
        GameRecord record{};
        record.bestScore = best;
        SaveBestScore(record);
        EXPECT_EQ(fs::file_size(HISCORE_FILE), 8u);
        GameRecord loaded{};
        loaded.bestScore = 99;
        LoadBestScore(loaded);
        EXPECT_EQ(loaded.bestScore, best);
    }
}

TEST_F(SaveFiles, BestScoreFileIsTheScoreAndItsCheckWord) {
    GameRecord record{};
    record.bestScore = INT32_MAX;  // the check word wraps around 2^32
    SaveBestScore(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(INT32_MAX));
}

TEST_F(SaveFiles, UnbelievableBestScoreFilesGiveZero) {
    const std::string good = HiscoreBytes(500);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""}, {"short", good.substr(0, 7)}, {"only the score", good.substr(0, 4)}};
    for (int i = 0; i < 8; ++i) {
        std::string changed = good;
        changed[i] = static_cast<char>(changed[i] ^ 0x40);
        cases.emplace_back("byte " + std::to_string(i) + " changed", changed);
    }
    for (const auto& [name, bytes] : cases) {
        WriteFileBytes(HISCORE_FILE, bytes);
        GameRecord record{};
        record.bestScore = 777;
        LoadBestScore(record);
        EXPECT_EQ(record.bestScore, 0) << name;
    }
    fs::remove(HISCORE_FILE);
    GameRecord record{};
    record.bestScore = 777;
    LoadBestScore(record);
    EXPECT_EQ(record.bestScore, 0) << "missing";
}

// Another copy of the game in the same folder may have saved a higher best
// since this one read the file: the file is read again before it is written.
TEST_F(SaveFiles, ABestScoreNeverReplacesAHigherOneOnFile) {
    struct Case {
        std::string onFile;
        std::int32_t best;
        std::string expected;
    };
    const std::string fiveHundred = HiscoreBytes(500);
    const std::string unbelieved = HiscoreBytes(500, 501 + SCORE_CHECK_ADDEND);
    const Case cases[] = {
        {fiveHundred, 400, fiveHundred},
        {fiveHundred + "tail", 500, fiveHundred},  // an equal best is written as ever
        {fiveHundred, 510, HiscoreBytes(510)},
        {unbelieved, 400, HiscoreBytes(400)},
        {"short", 400, HiscoreBytes(400)},
    };
    for (const Case& c : cases) {
        WriteFileBytes(HISCORE_FILE, c.onFile);
        GameRecord record{};
        record.bestScore = c.best;
        SaveBestScore(record);
        EXPECT_EQ(ReadFileBytes(HISCORE_FILE), c.expected) << c.best;
    }
}

// Another process that holds an exclusive lock on a file until it is let go:
// the child of a fork, so that the lock belongs to a process of its own.
class LockHolder {
public:
    explicit LockHolder(const fs::path& path) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        child = fork();
        if (child == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = write(ready[1], &held, 1);
            char ignored = 0;
            [[maybe_unused]] const ssize_t ended = read(release[0], &ignored, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd = release[1];
        char held = 'n';
        holding = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Release() {
        if (child > 0) {
            close(releaseFd);
            waitpid(child, nullptr, 0);
            child = 0;
        }
    }

    bool holding = false;

private:
    pid_t child = 0;
    int releaseFd = -1;
};

// While another copy holds the save lock, a new best is not written, and
// saving it does not wait: it stays pending, counts for the next play run,
// and the next save that finds the lock free writes it.
TEST_F(SaveFiles, ABestKeptFromAHeldLockIsWrittenAtTheNextSave) {
    const std::string before = HiscoreBytes(500);
    WriteFileBytes(HISCORE_FILE, before);
    LockHolder other(SAVE_LOCK_FILE);
    ASSERT_TRUE(other.holding);
    GameRecord record = GameInProgress(9);
    record.bestScore = 900;
    SaveBestScore(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), before) << "written past another copy's lock";
    GameRecord next{};
    LoadBestScore(next);
    EXPECT_EQ(next.bestScore, 900) << "the pending best does not count for the next run";
    SaveAutosave(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), before);
    other.Release();
    SaveAutosave(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(900)) << "the pending best was dropped";
    EXPECT_FALSE(fs::exists(SAVE_LOCK_FILE)) << "the lock file was left behind";
}

// At exit a pending best gets a last chance; a lock held all that while
// makes the game give it up (and a lower best than the file's is no best).
TEST_F(SaveFiles, APendingBestIsTriedAtExitAndGivenUpOnlyThen) {
    WriteFileBytes(HISCORE_FILE, HiscoreBytes(500));
    GameRecord record{};
    record.bestScore = 700;
    {
        LockHolder other(SAVE_LOCK_FILE);
        ASSERT_TRUE(other.holding);
        SaveBestScore(record);
        FinishPendingBestScore();
    }
    EXPECT_FALSE(HasPendingBestScore());
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(500));
    {
        LockHolder other(SAVE_LOCK_FILE);
        SaveBestScore(record);
        EXPECT_TRUE(HasPendingBestScore());
    }
    FinishPendingBestScore();
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(700));
}

// The lock is a file of the game's own. One that belongs to someone else (a
// file planted by another user in a shared folder) cannot keep the game from
// saving; a link planted under its name is never followed.
TEST_F(SaveFiles, ALockFileThatIsNotTheGamesOwnStopsNoSave) {
    const fs::path victim = dir.path / "victim";
    WriteFileBytes(victim, "kept");
    fs::create_symlink(victim, SAVE_LOCK_FILE);
    GameRecord record{};
    record.bestScore = 60;
    SaveBestScore(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(60));
    EXPECT_EQ(ReadFileBytes(victim), "kept");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(SAVE_LOCK_FILE)));
}

TEST_F(SaveFiles, BytesAfterTheEighthAreIgnored) {
    WriteFileBytes(HISCORE_FILE, HiscoreBytes(-40) + "tail");
    GameRecord record{};
    LoadBestScore(record);
    EXPECT_EQ(record.bestScore, -40);
}

TEST_F(SaveFiles, LoadsLeaveNoStreamOpen) {
    const int before = OpenDescriptorCount();
    const std::string files[] = {HiscoreBytes(1, 2), HiscoreBytes(30), ""};
    for (int round = 0; round < 50; ++round) {
        for (const std::string& bytes : files) {
            WriteFileBytes(HISCORE_FILE, bytes);
            WriteFileBytes(AUTOSAVE_FILE, bytes);
            GameRecord record{};
            LoadBestScore(record);
            LoadAutosave(record);
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(SaveFiles, AutosaveRoundTripsEveryImageTheGameWrites) {
    GameRecord inProgress = GameInProgress(11);
    inProgress.filler3 = 0xAB;
    inProgress.filler39 = 0xCD;
    inProgress.filler53 = {1, 2, 3};
    inProgress.filler61 = {4, 5, 6};
    inProgress.bestScore = -5;
    for (const GameRecord& saved : {inProgress, FinishedGame()}) {
        SaveAutosave(saved);
        EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), ImageBytes(saved));
        GameRecord loaded{};
        ASSERT_TRUE(LoadAutosave(loaded));
        EXPECT_EQ(ImageOfRecord(loaded), ImageOfRecord(saved));
    }
}

TEST_F(SaveFiles, MissingAutosaveIsReportedAndTouchesNothing) {
    GameRecord record = GameInProgress(2);
    const RecordImage before = ImageOfRecord(record);
    EXPECT_FALSE(LoadAutosave(record));
    EXPECT_EQ(ImageOfRecord(record), before);
}

TEST_F(SaveFiles, ImagesTheGameCouldNotHaveWrittenAreRejectedWhole) {
    using Damage = void (*)(GameRecord&);
    const std::pair<const char*, Damage> cases[] = {
        {"cursor column 5", [](GameRecord& r) { r.cursorColumn = 5; }},
        {"cursor row 7", [](GameRecord& r) { r.cursorRow = 7; }},
        {"off the board while playing", [](GameRecord& r) { r.cursorRow = ROW_OFF_BOARD; }},
        {"element 4", [](GameRecord& r) { r.carriedElement = 4; }},
        {"cell 0x11", [](GameRecord& r) { r.board[CellIndex(3, 5)] = 0x11; }},
        {"cell 0x40", [](GameRecord& r) { r.board[34] = 0x40; }},
        {"pair under the player", [](GameRecord& r) { r.board[CellIndex(0, 0)] = 0x12; }},
        {"playing 2", [](GameRecord& r) { r.playing = 2; }},
        {"message 3", [](GameRecord& r) { r.message = 3; }},
        {"game-over message while playing", [](GameRecord& r) { r.message = MESSAGE_GAME_OVER; }},
        {"finished with score message",
         [](GameRecord& r) {
             r.playing = 0;
             r.cursorRow = ROW_OFF_BOARD;
         }},
        {"finished but on the board",
         [](GameRecord& r) {
             r.playing = 0;
             r.message = MESSAGE_GAME_OVER;
         }},
        {"negative score", [](GameRecord& r) { r.score = -10; }},
        {"score too high to play on", [](GameRecord& r) { r.score = MAX_PLAUSIBLE_SCORE + 10; }},
        {"countdown 0", [](GameRecord& r) { r.countdown = 0; }},
        {"countdown 71", [](GameRecord& r) { r.countdown = 71; }},
        {"interval 17", [](GameRecord& r) { r.interval = 17; }},
        {"interval 71", [](GameRecord& r) { r.interval = 71; }},
        {"sound bit 5", [](GameRecord& r) { r.soundRequests = 0x20; }},
        {"sound bit 0", [](GameRecord& r) { r.soundRequests = 0x01; }},
    };
    for (const auto& [name, damage] : cases) {
        GameRecord bad = GameInProgress(21);
        damage(bad);
        WriteFileBytes(AUTOSAVE_FILE, ImageBytes(bad));
        GameRecord record = GameInProgress(8);
        const RecordImage before = ImageOfRecord(record);
        EXPECT_FALSE(LoadAutosave(record)) << name;
        EXPECT_EQ(ImageOfRecord(record), before) << name;
    }
}

TEST_F(SaveFiles, ShortAutosaveIsRejectedAndLongerOneReadsItsFirst64Bytes) {
    const std::string good = ImageBytes(GameInProgress(3));
    for (const std::size_t size : {0u, 1u, 63u}) {
        WriteFileBytes(AUTOSAVE_FILE, good.substr(0, size));
        GameRecord record{};
        EXPECT_FALSE(LoadAutosave(record)) << size << " bytes";
        EXPECT_EQ(ImageOfRecord(record), RecordImage{});
    }
    WriteFileBytes(AUTOSAVE_FILE, good + "extra bytes");
    GameRecord record{};
    EXPECT_TRUE(LoadAutosave(record));
    EXPECT_EQ(ImageBytes(record), good);
}

// Runs body in a forked child and returns its exit status.
template <typename Body>
int InChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(SaveFiles, SavesWhereNoFileCanBeCreatedAreSilent) {
    // The working directory is removed from under us: nothing can be created
    // in it, even by root.
    const fs::path gone = dir.path / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    GameRecord record = GameInProgress(5);
    record.bestScore = 90;
    SaveBestScore(record);
    SaveAutosave(record);
    fs::current_path(dir.path);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST_F(SaveFiles, AFullDiskLeavesThePreviousFilesAsTheyWere) {
    GameRecord old = GameInProgress(6);
    old.bestScore = 120;
    SaveAutosave(old);
    SaveBestScore(old);
    const std::string oldAutosave = ReadFileBytes(AUTOSAVE_FILE);
    const std::string oldHiscore = ReadFileBytes(HISCORE_FILE);

    const int status = InChild([] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{5, 5};  // no file may grow past 5 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        GameRecord next = GameInProgress(7);
        next.bestScore = 9990;
        SaveAutosave(next);
        SaveBestScore(next);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFileBytes(AUTOSAVE_FILE), oldAutosave);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), oldHiscore);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(".")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 2u) << "a scratch file was left: " << ::testing::PrintToString(left);
}

// Names in the folder beside the two save files: scratch files left behind.
std::vector<std::string> Leftovers() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != HISCORE_FILE && name != AUTOSAVE_FILE) {
            left.push_back(name);
        }
    }
    return left;
}

// The body of one case of the test below, in its child.
void FailThenMend(void (*fail)(), void (*mend)()) {
    signal(SIGXFSZ, SIG_DFL);
    GameRecord record = GameInProgress(7);
    record.bestScore = 900;
    fail();
    SaveBestScore(record);
    SaveAutosave(record);
    const bool unchanged =
        fs::is_directory(HISCORE_FILE) || ReadFileBytes(HISCORE_FILE) == HiscoreBytes(500);
    GameRecord next{};
    LoadBestScore(next);
    const bool clean = Leftovers().empty();
    mend();
    SaveAutosave(record);
    const bool written = ReadFileBytes(HISCORE_FILE) == HiscoreBytes(900);
    _exit(!unchanged ? 2 : next.bestScore != 900 ? 3 : !clean ? 4 : !written ? 5 : 0);
}

// A new best whose write fails (the rename refused, a file-size limit as
// tight as a full disk) is not lost: the game goes on (a file-size limit
// does not end it), nothing is left behind, the best counts for the next play
// run, and the next save once the failure has gone writes it. Each case runs
// in a child of its own, whose exit status names the first check it failed.
TEST_F(SaveFiles, ABestWhoseWriteFailedIsWrittenAtTheNextSave) {
    struct Case {
        const char* name;
        void (*fail)();
        void (*mend)();
    };
    static rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    const Case cases[] = {
        {"a folder in the file's place",
         [] {
             fs::remove(HISCORE_FILE);
             fs::create_directories("hiscore.tvn/inside");
         },
         [] { fs::remove_all(HISCORE_FILE); }},
        {"a file-size limit of 0 bytes",
         [] {
             const rlimit none{0, unlimited.rlim_max};
             setrlimit(RLIMIT_FSIZE, &none);
         },
         [] { setrlimit(RLIMIT_FSIZE, &unlimited); }},
        {"a file-size limit of 5 bytes",
         [] {
             const rlimit five{5, unlimited.rlim_max};
             setrlimit(RLIMIT_FSIZE, &five);
         },
         [] { setrlimit(RLIMIT_FSIZE, &unlimited); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(HISCORE_FILE);
        WriteFileBytes(HISCORE_FILE, HiscoreBytes(500));
        const int status = InChild([&c] {
            try {
                FailThenMend(c.fail, c.mend);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(6);
            }
        });
        EXPECT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << c.name
            << ": 2 file changed, 3 best lost for the next run, 4 scratch file left, "
               "5 not written by the next save, 6 no file at all";
    }
}

// A best-score file that cannot be read at all, here a link to a file whose
// every read fails (EIO), is as little believed as a damaged one: a new best
// replaces it, in place of the link.
TEST_F(SaveFiles, ABestScoreFileThatCannotBeReadIsReplaced) {
    fs::create_symlink("/proc/self/mem", HISCORE_FILE);
    GameRecord loaded{};
    loaded.bestScore = 77;
    LoadBestScore(loaded);
    EXPECT_EQ(loaded.bestScore, 0);
    GameRecord record{};
    record.bestScore = 300;
    SaveBestScore(record);
    EXPECT_FALSE(HasPendingBestScore());
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(HISCORE_FILE)));
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(300));
    FinishPendingBestScore();
}

TEST_F(SaveFiles, AKilledSaverNeverLeavesAPartialImage) {
    const GameRecord first = GameInProgress(31);
    const GameRecord second = GameInProgress(32);
    const std::string images[] = {ImageBytes(first), ImageBytes(second)};
    SaveAutosave(first);
    std::srand(2024);
    for (int round = 0; round < 60; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) {
                SaveAutosave(i % 2 == 0 ? second : first);
            }
        }
        usleep(static_cast<useconds_t>(std::rand() % 3000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string content = ReadFileBytes(AUTOSAVE_FILE);
        EXPECT_TRUE(content == images[0] || content == images[1]) << "round " << round;
        GameRecord loaded{};
        EXPECT_TRUE(LoadAutosave(loaded)) << "round " << round;
    }
}

}  // namespace

namespace {

// Scratch files that saves killed half-way left behind are removed by the
// next save, under the lock; nothing else is: not another name, not a file
// whose writer still holds its lock, not a link, a FIFO or a directory.
TEST_F(SaveFiles, TheNextSaveRemovesOnlyLeftoverScratchFilesOfItsOwn) {
    enum Kind { EMPTY, BYTES, LOCKED, LINK, FIFO, FOLDER };
    struct Case {
        const char* name;
        Kind kind;
        bool removed;
    };
    const Case cases[] = {
        {"autosave.tvn.0123456789abcdef.tmp", EMPTY, true},
        {"hiscore.tvn.fedcba9876543210.tmp", BYTES, true},
        {"autosave.tvn.00000000000000aa.tmp", LOCKED, false},
        {"autosave.tvn.tmp", EMPTY, false},
        {"hiscore.tvn.0123456789ABCDEF.tmp", EMPTY, false},
        {"hiscore.tvn.0123456789abcde.tmp", EMPTY, false},
        {"notes.0123456789abcdef.tmp", EMPTY, false},
        {"autosave.tvn.0123456789abcdef.tmp.old", EMPTY, false},
        {"hiscore.tvn.1111111111111111.tmp", LINK, false},
        {"autosave.tvn.2222222222222222.tmp", FIFO, false},
        {"hiscore.tvn.3333333333333333.tmp", FOLDER, false},
    };
    const fs::path victim = dir.path / "elsewhere";
    using Save = void (*)(const GameRecord&);
    for (const Save save : {Save{SaveAutosave}, Save{SaveBestScore}}) {
        std::vector<std::unique_ptr<LockHolder>> holders;
        for (const Case& c : cases) {
            fs::remove_all(c.name);
            switch (c.kind) {
                case EMPTY:
                    WriteFileBytes(c.name, "");
                    break;
                case BYTES:
                    WriteFileBytes(c.name, HiscoreBytes(5));
                    break;
                case LOCKED:
                    WriteFileBytes(c.name, "");
                    holders.push_back(std::make_unique<LockHolder>(c.name));
                    ASSERT_TRUE(holders.back()->holding);
                    break;
                case LINK:
                    WriteFileBytes(victim, "kept");
                    fs::create_symlink(victim, c.name);
                    break;
                case FIFO:
                    ASSERT_EQ(mkfifo(c.name, 0600), 0);
                    break;
                case FOLDER:
                    fs::create_directory(c.name);
                    break;
            }
        }
        GameRecord record = GameInProgress(12);
        record.bestScore = 70;
        save(record);
        for (const Case& c : cases) {
            EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed) << c.name;
        }
        EXPECT_EQ(ReadFileBytes(victim), "kept");
    }
}

// A call that would wait for ever, here the open of a FIFO that no one
// writes, returns (EINTR) once the bound has run out; without a bound it
// would not return at all. A generous alarm in a child ends the test if the
// bound never fires.
TEST_F(SaveFiles, AWaitingOpenIsCutOffByTheBound) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const int status = InChild([] {
        alarm(60);  // only a bound that never fires reaches it
        const WaitBound bound;
        const int fd = open("pipe", O_RDONLY);
        _exit(fd < 0 && errno == EINTR && bound.Expired() ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the open was not cut off";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A SIGALRM that is not the bound's own (raised, sent with kill, a test
// runner's watchdog) interrupts a wait but says nothing of how long it has
// waited: it does not count as the bound running out. A save of a new best
// over a short file then still writes it, instead of keeping it pending as
// after a read that was cut off.
TEST_F(SaveFiles, OnlyTheBoundsOwnTimerEndsTheBound) {
    using Send = void (*)();
    const std::pair<const char*, Send> foreign[] = {
        {"raise", [] { raise(SIGALRM); }},
        {"kill", [] { kill(getpid(), SIGALRM); }},
    };
    for (const auto& [name, send] : foreign) {
        WriteFileBytes(HISCORE_FILE, "short!");
        {
            const WaitBound bound;
            send();
            EXPECT_FALSE(bound.Expired()) << name;
            GameRecord record{};
            record.bestScore = 40;
            SaveBestScore(record);
        }
        EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(40)) << name;
        EXPECT_FALSE(HasPendingBestScore()) << name;
        FinishPendingBestScore();
    }
}

// The POSIX timers this process holds, as the kernel lists them.
std::optional<int> TimersHeld() {
    std::ifstream list("/proc/self/timers");
    if (!list) {
        return std::nullopt;
    }
    int timers = 0;
    for (std::string line; std::getline(list, line);) {
        timers += line.starts_with("ID:") ? 1 : 0;
    }
    return timers;
}

// Every thread that takes a bound gets a timer of its own; it goes when the
// thread ends.
TEST_F(SaveFiles, AThreadsBoundTimerEndsWithTheThread) {
    {
        const WaitBound ours;  // this thread's timer, made before counting
    }
    const std::optional<int> before = TimersHeld();
    if (!before) {
        GTEST_SKIP() << "this kernel has no /proc/self/timers to count timers with";
    }
    for (int round = 0; round < 8; ++round) {
        std::thread([] { const WaitBound bound; }).join();
    }
    EXPECT_EQ(TimersHeld(), before);
}

}  // namespace
