// The real binary, headless, with save files that are not what they should
// be and working directories that refuse every write. The game must play on,
// quit with status 0 and print nothing; what it may write is checked case by
// case. The faults bind root too: directories where files are expected,
// links, an unprivileged user, a read-only mount, a file size limit of zero,
// and a working directory that is removed under the running game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "reliability/real_binary.h"
#include "support/scratch_dir.h"

namespace {

bool IsLink(const fs::path& path) {
    return fs::is_symlink(fs::symlink_status(path));
}
bool IsRegular(const fs::path& path) {
    return fs::is_regular_file(fs::symlink_status(path));
}

class HostileDir : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        fs::create_directory(play);
        fs::permissions(play, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory_symlink(kit.data, play / "data");
        fs::create_directory(elsewhere);
    }

    Outcome Run(const char* presses, RunOptions options = {}) {
        options.presses = presses;
        return RunGame(kit, play, options);
    }

    // The session ended by itself, cleanly.
    static void ExpectCleanQuit(const Outcome& outcome) {
        EXPECT_TRUE(outcome.Exited(0)) << Describe(outcome);
        EXPECT_EQ(outcome.output, "");
    }

    // No entry beside the saves but those planted by the test: every save's
    // scratch file is gone, renamed or removed.
    void ExpectNoScratchFiles(const std::set<std::string>& planted = {}) {
        for (const auto& entry : fs::directory_iterator(play)) {
            const std::string name = entry.path().filename().string();
            const bool scratch = name.starts_with(std::string(HISCORE_FILE) + ".") ||
                                 name.starts_with(std::string(AUTOSAVE_FILE) + ".");
            EXPECT_FALSE(scratch && !planted.contains(name)) << "left behind: " << name;
        }
    }

    ScratchDir scratch;
    Kit kit{scratch.path / "kit"};
    fs::path play = scratch.path / "play";
    fs::path elsewhere = scratch.path / "elsewhere";
};

// What the other cases are measured against: in an ordinary directory the
// session writes both files.
TEST_F(HostileDir, AnOrdinaryDirectoryGetsBothSaves) {
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    ExpectCleanQuit(Run(BOTH_SAVES));
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
    const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_EQ(saved.playing, 1);
    EXPECT_EQ(saved.countdown, START_INTERVAL - LEAVE_A_GAME_FRAMES);
    ExpectNoScratchFiles();
}

TEST_F(HostileDir, SaveFilesThatAreDirectoriesStayAsTheyAre) {
    struct Case {
        const char* directory;
        const char* presses;
    };
    // The best-score file is saved when the resumed game ends with a new best;
    // with no autosave to read, resume starts a new game, left in progress.
    for (const Case c : {Case{HISCORE_FILE, PLAY_TO_THE_END}, Case{AUTOSAVE_FILE, LEAVE_A_GAME}}) {
        SCOPED_TRACE(c.directory);
        fs::remove_all(play / HISCORE_FILE);
        fs::remove_all(play / AUTOSAVE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        fs::remove(play / c.directory);
        fs::create_directory(play / c.directory);
        WriteFileBytes(play / c.directory / "inside", "kept");
        const auto before = Snapshot(play);
        ExpectCleanQuit(Run(c.presses));
        EXPECT_EQ(Snapshot(play), before);
    }
}

TEST_F(HostileDir, AHiscoreLinkIsReadThroughAndReplacedByAFileOfItsOwn) {
    struct Case {
        std::int32_t bestElsewhere;
        bool replaced;  // the game's 50 beats it, so the best score is saved
    };
    for (const Case c : {Case{30, true}, Case{60, false}}) {
        SCOPED_TRACE(c.bestElsewhere);
        const fs::path target = elsewhere / "best";
        WriteFileBytes(target, HiscoreBytes(c.bestElsewhere));
        fs::remove(play / HISCORE_FILE);
        fs::create_symlink(target, play / HISCORE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        ExpectCleanQuit(Run(PLAY_TO_THE_END));
        EXPECT_EQ(ReadFileBytes(target), HiscoreBytes(c.bestElsewhere))
            << "the file elsewhere changed";
        if (c.replaced) {
            EXPECT_TRUE(IsRegular(play / HISCORE_FILE));
            EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
        } else {
            EXPECT_TRUE(IsLink(play / HISCORE_FILE))
                << "nothing to save, yet the link was replaced";
        }
        ExpectNoScratchFiles();
    }
}

TEST_F(HostileDir, AnAutosaveLinkIsResumedThroughAndReplacedByAFileOfItsOwn) {
    const fs::path target = elsewhere / "game";
    const GameRecord longGame = LongGame();
    WriteFileBytes(target, ImageBytes(longGame));
    fs::create_symlink(target, play / AUTOSAVE_FILE);
    ExpectCleanQuit(Run(LEAVE_A_GAME));
    EXPECT_EQ(ReadFileBytes(target), ImageBytes(longGame)) << "the file elsewhere changed";
    ASSERT_TRUE(IsRegular(play / AUTOSAVE_FILE));
    const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_EQ(saved.board, longGame.board) << "the linked game was resumed";
    EXPECT_EQ(saved.countdown, longGame.countdown - LEAVE_A_GAME_FRAMES);
    ExpectNoScratchFiles();
}

TEST_F(HostileDir, LinksPlantedUnderTheScratchNamesLeadNowhere) {
    for (const char* name : {"hiscore.tvn.tmp", "autosave.tvn.tmp"}) {
        WriteFileBytes(elsewhere / name, "victim");
        fs::create_symlink(elsewhere / name, play / name);
    }
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    ExpectCleanQuit(Run(BOTH_SAVES));
    for (const char* name : {"hiscore.tvn.tmp", "autosave.tvn.tmp"}) {
        EXPECT_EQ(ReadFileBytes(elsewhere / name), "victim") << name;
    }
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
    EXPECT_TRUE(IsRegular(play / AUTOSAVE_FILE));
    EXPECT_EQ(RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE)).playing, 1);
    ExpectNoScratchFiles({"hiscore.tvn.tmp", "autosave.tvn.tmp"});
}

// Run as nobody in a directory of its own: root's 0600 files cannot be read,
// so resume starts a new game, and its save replaces root's file.
TEST_F(HostileDir, SaveFilesTheGameCannotReadCountAsMissing) {
    const GameRecord longGame = LongGame();
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(longGame));
    WriteFileBytes(play / HISCORE_FILE, HiscoreBytes(60));
    for (const char* name : {AUTOSAVE_FILE, HISCORE_FILE}) {
        fs::permissions(play / name, fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_EQ(chown(play.c_str(), NobodyUid(), NobodyGid()), 0);
    RunOptions options;
    options.asNobody = true;
    ExpectCleanQuit(Run(LEAVE_A_GAME, options));
    struct stat info {};
    ASSERT_EQ(lstat((play / AUTOSAVE_FILE).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, NobodyUid()) << "the save is the game's own file";
    const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_EQ(saved.playing, 1);
    EXPECT_NE(saved.board, longGame.board) << "the unreadable game was resumed";
    EXPECT_EQ(saved.countdown, START_INTERVAL - LEAVE_A_GAME_FRAMES);
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(60));
    ExpectNoScratchFiles();
}

// The working directory refuses every write in several ways; the game plays
// the whole session (a new best score, two games left in progress) and the
// directory is exactly as it was.
class Unwritable : public HostileDir {
protected:
    void SetUp() override {
        HostileDir::SetUp();
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        fs::permissions(play / AUTOSAVE_FILE, fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
        before = Snapshot(play);
    }
    void ExpectUntouched() { EXPECT_EQ(Snapshot(play), before); }

    std::map<std::string, std::string> before;
};

TEST_F(Unwritable, ForNobodyInADirectoryOfRoot) {
    RunOptions options;
    options.asNobody = true;
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    ExpectUntouched();
}

TEST_F(Unwritable, OnAReadOnlyBindMount) {
    const std::string mountReadOnly =
        "d=$(pwd -P) && mount --bind \"$d\" \"$d\" && mount -o remount,bind,ro \"$d\" && cd \"$d\" "
        "&& ";
    RunOptions probe;
    probe.wrapper = {"/usr/bin/unshare",
                     "-m",
                     "/bin/sh",
                     "-c",
                     mountReadOnly + "if touch probe 2>/dev/null; then exit 3; fi; exit 0",
                     "sh"};
    const Outcome probed = RunGame(kit, play, probe);
    if (!probed.Exited(0)) {
        GTEST_SKIP() << "no read-only bind mount in a private mount namespace here: "
                     << Describe(probed);
    }
    RunOptions options;
    options.wrapper = {
        "/usr/bin/unshare", "-m", "/bin/sh", "-c", mountReadOnly + "exec \"$@\"", "sh"};
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    ExpectUntouched();
}

TEST_F(Unwritable, WhenNoFileMayHoldAByte) {
    RunOptions options;
    options.noFileSize = true;
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    ExpectUntouched();
}

// Removed at the second menu frame, after every picture and sound was loaded:
// resume finds no autosave, and no save can be made.
TEST_F(HostileDir, AWorkingDirectoryRemovedUnderTheGame) {
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    RunOptions options;
    options.preloads = {kit.removeDirShim.string()};
    options.env = {"TALVEN_REMOVE_DIR_AT_FLIP=2"};
    const auto around = Snapshot(scratch.path);
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    EXPECT_FALSE(fs::exists(play)) << "something brought the directory back";
    auto expected = around;
    std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("play"); });
    EXPECT_EQ(Snapshot(scratch.path), expected) << "something was written elsewhere";
}

TEST_F(HostileDir, AWorkingDirectoryRemovedBeforeStartUpEndsWithStatus255) {
    RunOptions options;
    options.wrapper = {"/bin/sh", "-c", "rm -rf \"$(pwd -P)\" && exec \"$@\"", "sh"};
    const Outcome outcome = Run(BOTH_SAVES, options);
    EXPECT_TRUE(outcome.Exited(255)) << Describe(outcome);
    EXPECT_EQ(outcome.output, "");
}

}  // namespace
