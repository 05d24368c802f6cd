#include "persistence/save_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"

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

// The read and the write happen under a lock on the folder. While another
// holds it for longer than a save would ever take, nothing is written: the
// file keeps its best, higher or not.
TEST_F(SaveFiles, ABestScoreIsNotWrittenWhileTheFolderStaysLocked) {
    const std::string before = HiscoreBytes(500);
    WriteFileBytes(HISCORE_FILE, before);
    const int other = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    GameRecord record{};
    record.bestScore = 900;
    SaveBestScore(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), before);
    close(other);
    SaveBestScore(record);
    EXPECT_EQ(ReadFileBytes(HISCORE_FILE), HiscoreBytes(900));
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
