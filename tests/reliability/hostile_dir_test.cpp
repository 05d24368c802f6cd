// The real binary, headless, with save files that are not what they should
// be and working directories that refuse every write. The game must play on,
// quit with status 0 and print nothing; what it may write is checked case by
// case. The faults bind root too: directories where files are expected,
// links, FIFOs, an unprivileged user, a read-only mount, a file size limit of
// zero, and a working directory that is removed under the running game.
// Beside them, what happens around the game: signals, the loss of its X
// display, and a second copy of the game in the same folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string>

#include "flow/display_watch.h"
#include "flow/entry.h"
#include "harness/scratch_dir.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "reliability/real_binary.h"

namespace {

bool IsLink(const fs::path& path) {
    return fs::is_symlink(fs::symlink_status(path));
}
bool IsRegular(const fs::path& path) {
    return fs::is_regular_file(fs::symlink_status(path));
}
bool CanRead(const fs::path& path) {
    return access(path.c_str(), R_OK) == 0;
}
bool CanCreateIn(const fs::path& dir) {
    return access(dir.c_str(), W_OK) == 0;
}

// A wrapper that runs the game in a mount namespace of its own, through the
// sh script (which ends by running "$@"); empty, with why said, where no such
// namespace can be made here.
std::vector<std::string> InPrivateMounts(const std::string& script, std::string& why) {
    std::vector<std::string> wrapper = MountNamespaceCommand(why);
    if (!wrapper.empty()) {
        wrapper.insert(wrapper.end(), {"/bin/sh", "-c", script, "sh"});
    }
    return wrapper;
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

// Files of someone else's that the game may not read: root's 0600 files for
// nobody in a directory of its own, or for an ordinary user files of its own
// with no permissions at all. Resume starts a new game, and its save replaces
// the file it could not read.
TEST_F(HostileDir, SaveFilesTheGameCannotReadCountAsMissing) {
    const GameRecord longGame = LongGame();
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(longGame));
    WriteFileBytes(play / HISCORE_FILE, HiscoreBytes(60));
    RunOptions options;
    const fs::perms unreadable =
        RunningAsRoot() ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none;
    for (const char* name : {AUTOSAVE_FILE, HISCORE_FILE}) {
        fs::permissions(play / name, unreadable);
    }
    if (RunningAsRoot()) {
        ASSERT_EQ(chown(play.c_str(), NobodyUid(), NobodyGid()), 0);
        options.asNobody = true;
    } else if (CanRead(play / HISCORE_FILE)) {
        GTEST_SKIP() << "this user reads files whatever their permissions say, and only root "
                        "can run the game as another user";
    }
    ExpectCleanQuit(Run(LEAVE_A_GAME, options));
    const fs::perms readable = unreadable | fs::perms::owner_read;
    fs::permissions(play / HISCORE_FILE, readable, fs::perm_options::add);
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(60));
    struct stat info {};
    ASSERT_EQ(lstat((play / AUTOSAVE_FILE).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, RunningAsRoot() ? NobodyUid() : getuid())
        << "the save is the game's own file";
    ASSERT_TRUE(CanRead(play / AUTOSAVE_FILE)) << "the save is the game's own file";
    const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_EQ(saved.playing, 1);
    EXPECT_NE(saved.board, longGame.board) << "the unreadable game was resumed";
    EXPECT_EQ(saved.countdown, START_INTERVAL - LEAVE_A_GAME_FRAMES);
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

// A directory of someone else's: root's for nobody, or for an ordinary user a
// directory of its own without write permission.
TEST_F(Unwritable, ForAPlayerWhoMayNotWriteThere) {
    RunOptions options;
    if (RunningAsRoot()) {
        options.asNobody = true;
    } else {
        fs::permissions(play,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (CanCreateIn(play)) {
            GTEST_SKIP() << "this user writes whatever the permissions say, and only root can "
                            "run the game as another user";
        }
    }
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    fs::permissions(play, fs::perms::owner_write, fs::perm_options::add);
    ExpectUntouched();
}

TEST_F(Unwritable, OnAReadOnlyBindMount) {
    const std::string mountReadOnly =
        "d=$(pwd -P) && mount --bind \"$d\" \"$d\" && mount -o remount,bind,ro \"$d\" && "
        "cd \"$d\" && ";
    std::string why;
    RunOptions probe;
    probe.wrapper =
        InPrivateMounts(mountReadOnly + "if touch probe 2>/dev/null; then exit 3; fi; exit 0", why);
    if (probe.wrapper.empty()) {
        GTEST_SKIP() << why;
    }
    const Outcome probed = RunGame(kit, play, probe);
    ASSERT_TRUE(probed.Exited(0)) << "the mount is not read-only: " << Describe(probed);
    RunOptions options;
    options.wrapper = InPrivateMounts(mountReadOnly + "exec \"$@\"", why);
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    ExpectUntouched();
}

TEST_F(Unwritable, WhenNoFileMayHoldAByte) {
    RunOptions options;
    options.noFileSize = true;
    ExpectCleanQuit(Run(BOTH_SAVES, options));
    ExpectUntouched();
}

// A file-size limit (ulimit -f) with SIGXFSZ at its default: a save that
// would pass it fails like one on a full disk instead of ending the game.
// At 0 bytes nothing can be saved; at 10 the best score's 8 bytes fit, the
// autosave's 64 do not. Either way the session ends by itself, and the
// autosave it could not replace stays as it was.
TEST_F(HostileDir, AFileSizeLimitEndsNoGame) {
    for (const int limit : {0, 10}) {
        SCOPED_TRACE("a limit of " + std::to_string(limit) + " bytes");
        fs::remove(play / HISCORE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        RunOptions options;
        options.wrapper = {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), "--",
                           "/usr/bin/env", "--default-signal=XFSZ"};
        ExpectCleanQuit(Run(BOTH_SAVES, options));
        EXPECT_EQ(fs::exists(play / HISCORE_FILE), limit >= 8);
        if (limit >= 8) {
            EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
        }
        EXPECT_EQ(ReadFileBytes(play / AUTOSAVE_FILE), ImageBytes(EndingGame()));
        ExpectNoScratchFiles();
    }
}

// A full disk (a 64 KiB tmpfs, filled, in a private mount namespace) when the
// session's new best is saved: the write fails, the best stays pending, and
// the next try (at the end of that play run), made once the disk has room
// again, writes it. The filler goes just before that try: the step shim
// tells a helper to remove it before the second scratch file's fdopen.
TEST_F(HostileDir, ABestThatMetAFullDiskIsWrittenOnceThereIsRoom) {
    const fs::path out = scratch.path / "out";
    fs::create_directory(out);
    WriteFileBytes(out / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    const std::string script =
        "set -e; out=" + out.string() +
        "; d=$(pwd -P); mount -t tmpfs -o size=64k tmpfs \"$d\"; "
        "cd \"$d\"; ln -s " +
        kit.data.string() +
        " data; cp \"$out/autosave.tvn\" .; "
        "dd if=/dev/zero of=filler bs=4096 2>/dev/null || true; "
        "sh -c 'trap \"rm -f filler; : >freed\" USR1; while [ ! -e freed ]; do sleep 0.01; done' & "
        "helper=$!; export TALVEN_STEPS=\"fdopen#2:kill:10:$helper,fdopen#2:wait:$d/freed\"; "
        "set +e; \"$@\"; status=$?; kill $helper 2>/dev/null; cp hiscore.tvn \"$out/\"; "
        "ls -A >\"$out/left\"; exit $status";
    RunOptions options;
    std::string why;
    options.wrapper = InPrivateMounts(script, why);
    if (options.wrapper.empty()) {
        GTEST_SKIP() << why;
    }
    options.preloads = {kit.stepShim.string()};
    ExpectCleanQuit(Run(PLAY_TO_THE_END, options));
    EXPECT_EQ(ReadFileBytes(out / HISCORE_FILE), HiscoreBytes(ENDING_SCORE)) << "the best was lost";
    EXPECT_EQ(ReadFileBytes(out / "left"), "autosave.tvn\ndata\nfreed\nhiscore.tvn\n")
        << "the disk was not freed where it should, or a scratch file was left";
}

// A best-score file whose every read fails (a link to /proc/self/mem, whose
// first page is never mapped: EIO, as from a bad sector) is replaced by the
// new best of the session, which the exit would otherwise have given up.
TEST_F(HostileDir, AnUnreadableBestScoreFileIsReplacedByANewBest) {
    fs::create_symlink("/proc/self/mem", play / HISCORE_FILE);
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    ExpectCleanQuit(Run(PLAY_TO_THE_END));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(play / HISCORE_FILE)));
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
    ExpectNoScratchFiles();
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

namespace {

// Neither file can be opened without waiting for ever: a FIFO no one writes,
// or a link to a standard input that is an idle pipe (a FIFO that the game
// itself holds open for writing). Both count as missing; the save that
// follows replaces them with a file of the game's own.
TEST_F(HostileDir, SaveFilesThatAreNoFilesCountAsMissing) {
    struct Case {
        const char* file;
        bool linkToStdin;
    };
    const fs::path idle = scratch.path / "idle";
    ASSERT_EQ(mkfifo(idle.c_str(), 0644), 0);
    for (const Case c : {Case{HISCORE_FILE, false}, Case{HISCORE_FILE, true},
                         Case{AUTOSAVE_FILE, false}, Case{AUTOSAVE_FILE, true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.linkToStdin ? " linked to stdin" : " a FIFO"));
        fs::remove(play / HISCORE_FILE);
        fs::remove(play / AUTOSAVE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        fs::remove(play / c.file);
        if (c.linkToStdin) {
            fs::create_symlink("/dev/stdin", play / c.file);
        } else {
            ASSERT_EQ(mkfifo((play / c.file).c_str(), 0644), 0);
        }
        RunOptions options;
        options.wrapper = {"/bin/sh", "-c", "exec \"$@\" <>\"$0\"", idle.string()};
        options.timeoutSeconds = 60;
        const bool hiscore = std::string(c.file) == HISCORE_FILE;
        // A best-score file that is no file is read as 0, so the resumed game
        // ends with a new best; an autosave that is no file starts a new game.
        ExpectCleanQuit(Run(hiscore ? PLAY_TO_THE_END : LEAVE_A_GAME, options));
        if (!IsRegular(play / c.file)) {
            ADD_FAILURE() << "still no file of the game's own";
            continue;  // reading it would wait for ever
        }
        if (hiscore) {
            EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
        } else {
            const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
            EXPECT_EQ(saved.playing, 1);
            EXPECT_EQ(saved.countdown, START_INTERVAL - LEAVE_A_GAME_FRAMES) << "a new game";
        }
        ExpectNoScratchFiles();
    }
}

// A signal that asks the game to end, at the fifth frame of a resumed game:
// the game in progress is saved at the end of the sixth, as when the window
// is closed, and the session ends with status 0. Closing the terminal sends
// SIGHUP; a hang-up ignored from the start (nohup) stays ignored, and the
// session then plays on to its scripted end.
TEST_F(HostileDir, SignalsThatEndTheGameSaveTheGameInProgress) {
    struct Case {
        int signal;
        bool ignored;
    };
    const GameRecord longGame = LongGame();
    for (const Case c :
         {Case{SIGHUP, false}, Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? " (ignored)" : ""));
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(longGame));
        RunOptions options;
        options.preloads = {kit.stepShim.string()};
        options.env = {"TALVEN_STEPS=flip#8:raise:" + std::to_string(c.signal)};
        // Whatever the test itself was started with (a job in the background
        // of a shell ignores SIGINT), the game starts with the signal handled
        // by default or ignored.
        options.wrapper =
            c.ignored ? std::vector<std::string>{"/usr/bin/nohup"}
                      : std::vector<std::string>{"/usr/bin/env", "--default-signal=HUP,INT,TERM"};
        // Resume; unless the signal ends it, leave at the twelfth frame and quit.
        ExpectCleanQuit(Run("3:10,15:11,17:2,19:10", options));
        const GameRecord saved = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
        EXPECT_EQ(saved.playing, 1);
        EXPECT_EQ(saved.board, longGame.board);
        EXPECT_EQ(saved.countdown, longGame.countdown - (c.ignored ? 12 : 6));
        ExpectNoScratchFiles();
    }
}

// A signal that asks the game to end while a sound loader never returns
// (the step shim keeps the loader of the third effect busy for ever, after
// raising the signal) ends the process by that signal, a second later; a
// start-up that does finish takes the request to the title menu, which
// quits with status 0. Nothing was in play: nothing is saved.
TEST_F(HostileDir, SignalsEndAStartUpThatNeverFinishes) {
    struct Case {
        int signal;
        bool loaderReturns;
    };
    for (const Case c :
         {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGTERM, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) +
                     (c.loaderReturns ? ", start-up finishes" : ", the loader never returns"));
        RunOptions options;
        options.preloads = {kit.stepShim.string()};
        options.env = {"TALVEN_STEPS=fopen@sfx3.wav#1:raise:" + std::to_string(c.signal) +
                       (c.loaderReturns ? "" : ",fopen@sfx3.wav#1:spin")};
        options.wrapper = {"/usr/bin/env", "--default-signal=HUP,INT,TERM"};
        options.realTime = true;
        const Outcome outcome = Run("", options);
        if (c.loaderReturns) {
            ExpectCleanQuit(outcome);
        } else {
            EXPECT_FALSE(outcome.timedOut) << "the signal did not end the start-up";
            EXPECT_EQ(outcome.signal, c.signal) << Describe(outcome);
            EXPECT_EQ(outcome.output, "");
        }
        EXPECT_FALSE(fs::exists(play / AUTOSAVE_FILE));
        EXPECT_FALSE(fs::exists(play / HISCORE_FILE));
        ExpectNoScratchFiles();
    }
}

// An X server of the test's own, on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) {
            problem = "Xvfb is not installed (scripts/setup.sh installs it)";
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
                  "0", "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char digit = 0;
        // Xvfb writes the number once it accepts clients; a generous bound
        // only for an Xvfb that never comes up.
        while (poll(&ready, 1, 30'000) == 1 && read(fds[0], &digit, 1) == 1 && digit != '\n') {
            number += digit;
        }
        close(fds[0]);
        if (number.empty()) {
            problem = "Xvfb did not start a display";
            Stop();
            return;
        }
        display = ":" + number;
    }
    ~VirtualDisplay() { Stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Ends the server if the game has not, and removes what a killed server
    // leaves behind.
    void Stop() {
        if (pid <= 0) {
            return;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
        if (!display.empty()) {
            std::error_code ignored;
            fs::remove("/tmp/.X11-unix/X" + display.substr(1), ignored);
            fs::remove("/tmp/.X" + display.substr(1) + "-lock", ignored);
        }
    }

    pid_t pid = 0;
    std::string display;
    std::string problem;
};

// The display goes away under the game (Xvfb killed, or shut down as at a
// logout) in the title menu or at the fifth frame of a resumed game. The game
// ends by itself with the status Xlib gives, having saved the game in
// progress, and without waiting on the dead connection in an exit handler.
// Whether Xlib first reads the closed connection or writes to it (which
// raises SIGPIPE) depends on timing; the last row raises SIGPIPE first.
TEST_F(HostileDir, ALostDisplayEndsTheGameAndSavesTheGameInProgress) {
    struct Case {
        const char* name;
        int flip;
        int signal;
        const char* presses;
        bool brokenPipe = false;
    };
    const GameRecord longGame = LongGame();
    for (const Case c :
         {Case{"mid-menu, killed", 2, SIGKILL, ""}, Case{"mid-game, killed", 8, SIGKILL, "3:10"},
          Case{"mid-game, shut down", 8, SIGTERM, "3:10"},
          Case{"mid-game, killed, a write to it broken", 8, SIGKILL, "3:10", true}}) {
        SCOPED_TRACE(c.name);
        VirtualDisplay server;
        if (!server.problem.empty()) {
            GTEST_SKIP() << server.problem;
        }
        fs::remove(play / AUTOSAVE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(longGame));
        RunOptions options;
        options.preloads = {kit.stepShim.string()};
        // The sanitizer build's slow unwinding on every allocation deadlocks
        // with the JIT of Mesa's software renderer; these runs never reach
        // the leak check at a normal exit that wants it.
        const std::string atFlip = "flip#" + std::to_string(c.flip);
        const std::string steps =
            (c.brokenPipe ? atFlip + ":raise:" + std::to_string(SIGPIPE) + "," : "") + atFlip +
            ":kill:" + std::to_string(c.signal) + ":" + std::to_string(server.pid);
        options.env = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + server.display, "TALVEN_STEPS=" + steps,
                       "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        // Nothing in the script ends the session: only the lost display can.
        options.timeoutSeconds = 60;
        const Outcome outcome = Run(c.presses, options);
        EXPECT_TRUE(outcome.Exited(DISPLAY_LOST_STATUS)) << Describe(outcome);
        EXPECT_EQ(outcome.output.find("XIO"), std::string::npos)
            << "Xlib's own handler ran: " << outcome.output;
        const std::string saved = ReadFileBytes(play / AUTOSAVE_FILE);
        if (c.flip == 2) {
            EXPECT_EQ(saved, ImageBytes(longGame)) << "nothing to save in the menu";
        } else {
            const GameRecord record = RecordOfBytes(saved);
            EXPECT_TRUE(IsPlausibleRecord(record));
            EXPECT_EQ(record.playing, 1);
            EXPECT_LT(record.countdown, longGame.countdown) << "the game played was not saved";
            EXPECT_EQ(record.soundRequests, 0u);
        }
        EXPECT_FALSE(fs::exists(play / HISCORE_FILE));
        ExpectNoScratchFiles();
    }
}

// Two copies of the game at once in one folder, as the launcher starts them.
// The step shim orders them exactly: marks and waits on files beside the
// folder.
class TwoCopies : public HostileDir {
protected:
    std::pair<Outcome, Outcome> RunBoth(const char* pressesA, const std::string& stepsA,
                                        const char* pressesB, const std::string& stepsB) {
        auto options = [&](const char* presses, const std::string& steps) {
            RunOptions o;
            o.presses = presses;
            o.preloads = {kit.stepShim.string()};
            o.env = {"TALVEN_STEPS=" + steps};
            return o;
        };
        const RunOptions a = options(pressesA, stepsA);
        const RunOptions b = options(pressesB, stepsB);
        auto first = std::async(std::launch::async, [&] { return RunGame(kit, play, a); });
        const Outcome second = RunGame(kit, play, b);
        return {first.get(), second};
    }
    std::string Mark(const char* name) const { return (scratch.path / name).string(); }
};

// EndingGame with one more pair it cannot take, in column 0: a player who
// takes the pair on the right at once ends with 50 as in EndingGame, one who
// never moves is pushed off by this pair in the same frame, with 40.
GameRecord EndingEitherWay() {
    GameRecord record = EndingGame();
    record.board[CellIndex(0, 1)] = record.board[CellIndex(2, 0)];
    return record;
}

// Both resume EndingEitherWay. A takes a pair and ends with 50; B takes
// nothing and ends with 40, a new best against the 0 it read when its game
// began. Whether B saves after A saved, or while A is saving, 50 stays on
// file.
TEST_F(TwoCopies, ALowerBestScoreNeverReplacesAHigherOne) {
    const char* const withoutMoves = "3:10,15:11,17:2,19:10";
    struct Case {
        const char* name;
        std::string stepsA;
        std::string stepsB;
    };
    const Case cases[] = {
        // B reads the best (0) before A saves, and saves after A saved.
        {"one after the other",
         "flip#4:wait:" + Mark("b-read") + ",flip#12:mark:" + Mark("a-saved"),
         "flip#4:mark:" + Mark("b-read") + ",flip#11:wait:" + Mark("a-saved")},
        // B saves once A has begun to: A is about to rename its file over
        // the old one when B reads the file again, and B writes its own only
        // after A's rename, so that what B read is old by then. A waits for
        // B's read for two seconds at most; B waits before it takes the
        // lock, never while holding it, so neither can keep the other out.
        {"at the same time",
         "fdopen#1:mark:" + Mark("a-creating") + ",rename#1:wait:" + Mark("b-reread") +
             ":2,rename#1:mark:" + Mark("a-renamed"),
         "flip#11:wait:" + Mark("a-creating") + ",fopen@hiscore.tvn#2:mark:" + Mark("b-reread") +
             ",fdopen#1:wait:" + Mark("a-renamed")},
    };
    // B alone does save its 40.
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingEitherWay()));
    ExpectCleanQuit(Run(withoutMoves));
    ASSERT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE - TAKE_POINTS));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"b-read", "a-saved", "a-creating", "b-reread", "a-renamed"}) {
            fs::remove(scratch.path / name);
        }
        fs::remove(play / HISCORE_FILE);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingEitherWay()));
        const auto [a, b] = RunBoth(PLAY_TO_THE_END, c.stepsA, withoutMoves, c.stepsB);
        ExpectCleanQuit(a);
        ExpectCleanQuit(b);
        EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE));
        ExpectNoScratchFiles();
    }
}

// Both leave a game in progress. B creates its scratch file while A is about
// to rename its own, and is killed before it writes a byte: A's save must be
// A's whole game, not B's empty file under A's scratch name.
TEST_F(TwoCopies, EachSaveHasAScratchFileOfItsOwn) {
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    const auto [a, b] = RunBoth(
        LEAVE_A_GAME, "rename#1:wait:" + Mark("b-created") + ",rename#1:mark:" + Mark("a-renamed"),
        LEAVE_A_GAME,
        "fdopen#1:mark:" + Mark("b-created") + ",fwrite#1:wait:" + Mark("a-renamed") +
            ",fwrite#1:raise:" + std::to_string(SIGKILL));
    ExpectCleanQuit(a);
    EXPECT_EQ(b.signal, SIGKILL) << Describe(b);
    const std::string saved = ReadFileBytes(play / AUTOSAVE_FILE);
    ASSERT_EQ(saved.size(), 64u);
    const GameRecord record = RecordOfBytes(saved);
    EXPECT_TRUE(IsPlausibleRecord(record));
    EXPECT_EQ(record.playing, 1);
    EXPECT_EQ(record.countdown, EndingGame().countdown - LEAVE_A_GAME_FRAMES);
}

}  // namespace

namespace {

// Waits until path exists; false after a generous bound that only a broken
// run reaches.
bool WaitForFile(const fs::path& path) {
    for (int waited = 0; waited < 60'000; waited += 5) {
        if (fs::exists(path)) {
            return true;
        }
        usleep(5000);
    }
    return false;
}

pid_t PidInMark(const fs::path& mark) {
    return static_cast<pid_t>(std::atoi(ReadFileBytes(mark).c_str()));
}

// Whether process pid is stopped, from the state letter of /proc/PID/stat.
bool IsStopped(pid_t pid) {
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const std::string::size_type end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

bool WaitUntilStopped(pid_t pid) {
    for (int waited = 0; waited < 60'000; waited += 5) {
        if (IsStopped(pid)) {
            return true;
        }
        usleep(5000);
    }
    return false;
}

// A save or data file that passes the look as a regular file and is a FIFO by
// the time it is opened: one that no one writes (the open waits) or one held
// open for writing (the read waits); or a data file whose reads wait once its
// header was judged. Each costs the bound, about a second, and then counts as
// missing; a save made afterwards replaces it.
TEST_F(HostileDir, FilesSwappedForAFifoAfterTheLookCountAsMissing) {
    enum Expect { NEW_GAME_SAVED, BEST_SAVED, NO_START };
    struct Case {
        const char* name;
        std::string steps;
        const char* presses;
        Expect expect;
    };
    const std::string swap = ":swap:";
    const std::string idle = ":swap-idle:";
    const Case cases[] = {
        {"autosave, open waits", "fopen@autosave.tvn#1" + swap + AUTOSAVE_FILE, LEAVE_A_GAME,
         NEW_GAME_SAVED},
        {"autosave, read waits", "fopen@autosave.tvn#1" + idle + AUTOSAVE_FILE, LEAVE_A_GAME,
         NEW_GAME_SAVED},
        {"best score, open waits", "fopen@hiscore.tvn#1" + swap + HISCORE_FILE, PLAY_TO_THE_END,
         BEST_SAVED},
        {"best score, read waits", "fopen@hiscore.tvn#1" + idle + HISCORE_FILE, PLAY_TO_THE_END,
         BEST_SAVED},
        {"best score, open in the save waits", "fopen@hiscore.tvn#2" + swap + HISCORE_FILE,
         PLAY_TO_THE_END, BEST_SAVED},
        {"picture, open waits", "fopen@background.bmp#1" + swap + "data/background.bmp",
         PLAY_TO_THE_END, NO_START},
        {"picture, read waits", "fopen@font.bmp#1" + idle + "data/font.bmp", PLAY_TO_THE_END,
         NO_START},
        {"sound, open waits", "fopen@sfx1.wav#1" + swap + "data/sfx1.wav", PLAY_TO_THE_END,
         BEST_SAVED},
        {"sound, read waits", "fopen@sfx4.wav#1" + idle + "data/sfx4.wav", PLAY_TO_THE_END,
         BEST_SAVED},
        // A file that passes the header check and stalls in the loader.
        {"picture, the loader's read waits", "fopen@cursor1.bmp#1:stall-loader", PLAY_TO_THE_END,
         NO_START},
        {"sound, the loader's read waits", "fopen@sfx2.wav#1:stall-loader", PLAY_TO_THE_END,
         BEST_SAVED},
    };
    fs::remove(play / "data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(play);
        fs::create_directory(play);
        fs::copy(kit.data, play / "data", fs::copy_options::recursive);
        WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
        WriteFileBytes(play / HISCORE_FILE, HiscoreBytes(ENDING_SCORE - 2 * TAKE_POINTS));
        RunOptions options;
        options.preloads = {kit.stepShim.string()};
        options.env = {"TALVEN_STEPS=" + c.steps};
        options.timeoutSeconds = 60;  // only a wait that is never cut off reaches it
        const Outcome outcome = Run(c.presses, options);
        if (c.expect == NO_START) {
            EXPECT_TRUE(outcome.Exited(255)) << Describe(outcome);
            EXPECT_EQ(outcome.output, "");
            continue;
        }
        ExpectCleanQuit(outcome);
        const fs::path saved = play / (c.expect == BEST_SAVED ? HISCORE_FILE : AUTOSAVE_FILE);
        if (!IsRegular(saved)) {
            ADD_FAILURE() << "still no file of the game's own";
            continue;  // reading it would wait for ever
        }
        if (c.expect == BEST_SAVED) {
            EXPECT_EQ(ReadFileBytes(saved), HiscoreBytes(ENDING_SCORE));
        } else {
            const GameRecord record = RecordOfBytes(ReadFileBytes(saved));
            EXPECT_EQ(record.playing, 1);
            EXPECT_EQ(record.countdown, START_INTERVAL - LEAVE_A_GAME_FRAMES) << "a new game";
        }
        ExpectNoScratchFiles();
    }
}

// The lock that guards the best-score file, held by someone else while the
// game ends with a new best (50): the game never waits for it in a frame,
// and the best is not lost.
//  - another process holds it (and the folder, which copies of old locked)
//    until the frame after the save: the best is written when the game is
//    left;
//  - another user (nobody, in root's 0755 folder) tries to hold it: it
//    cannot;
//  - a stopped copy: B (40) is stopped in its own save; A saves 50; B, let
//    go, keeps the higher best on file.
class HeldLock : public TwoCopies {
protected:
    fs::path Marked(const char* name) const { return scratch.path / name; }
};

TEST_F(HeldLock, AnotherProcessHoldingItCostsNoBest) {
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    const int lockFile = open((play / SAVE_LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const int folder = open(play.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lockFile, 0);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(lockFile, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0);
    RunOptions options;
    options.presses = PLAY_TO_THE_END;
    options.preloads = {kit.stepShim.string()};
    // The save is made in the twelfth frame; the lock is let go after it.
    options.env = {"TALVEN_STEPS=flip#12:mark:" + Mark("tried") +
                   ",flip#13:wait:" + Mark("released")};
    auto game = std::async(std::launch::async, [&] { return RunGame(kit, play, options); });
    const bool tried = WaitForFile(Marked("tried"));
    EXPECT_TRUE(tried) << "the game waited for the lock in its frame";
    EXPECT_FALSE(fs::exists(play / HISCORE_FILE)) << "written past the lock";
    close(lockFile);
    close(folder);
    WriteFileBytes(Marked("released"), "");
    ExpectCleanQuit(game.get());
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE))
        << "the best was lost";
    EXPECT_FALSE(fs::exists(play / SAVE_LOCK_FILE));
    ExpectNoScratchFiles();
}

TEST_F(HeldLock, AnotherUserCannotHoldIt) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "only root can run a process as another user beside the game";
    }
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingGame()));
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t other = fork();
    if (other == 0) {
        close(ready[0]);
        close(release[1]);
        char held[2] = {'n', 'n'};
        if (setgid(NobodyGid()) == 0 && setuid(NobodyUid()) == 0) {
            const int folder = open(play.c_str(), O_RDONLY | O_DIRECTORY);
            held[0] = folder >= 0 && flock(folder, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            const int lock = open((play / SAVE_LOCK_FILE).c_str(), O_RDWR | O_CREAT, 0666);
            held[1] = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        }
        [[maybe_unused]] const ssize_t told = write(ready[1], held, 2);
        char ignored = 0;
        [[maybe_unused]] const ssize_t ended = read(release[0], &ignored, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char held[2] = {};
    ASSERT_EQ(read(ready[0], held, 2), 2);
    close(ready[0]);
    EXPECT_EQ(held[1], 'n') << "nobody holds the game's lock";
    const Outcome outcome = Run(PLAY_TO_THE_END);
    close(release[1]);
    waitpid(other, nullptr, 0);
    ExpectCleanQuit(outcome);
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE))
        << "nobody (holding the folder: " << held[0] << ") kept root's best from the file";
}

TEST_F(HeldLock, AStoppedCopyNeverCostsABestNorWritesALowerOne) {
    const char* const withoutMoves = "3:10,15:11,17:2,19:10";
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(EndingEitherWay()));
    RunOptions b;
    b.presses = withoutMoves;
    b.preloads = {kit.stepShim.string()};
    b.env = {"TALVEN_STEPS=fdopen#1:mark:" + Mark("b-saving") +
             ",fwrite#1:raise:" + std::to_string(SIGSTOP)};
    auto copyB = std::async(std::launch::async, [&] { return RunGame(kit, play, b); });
    ASSERT_TRUE(WaitForFile(Marked("b-saving")));
    const pid_t pidB = PidInMark(Marked("b-saving"));
    ASSERT_GT(pidB, 0);
    const bool stopped = WaitUntilStopped(pidB);
    EXPECT_TRUE(stopped) << "B did not stop in its save";
    const Outcome a = Run(PLAY_TO_THE_END);
    const std::string afterA = ReadFileBytes(play / HISCORE_FILE);
    kill(pidB, SIGCONT);
    const Outcome outcomeB = copyB.get();
    ExpectCleanQuit(a);
    ExpectCleanQuit(outcomeB);
    EXPECT_EQ(afterA, HiscoreBytes(ENDING_SCORE)) << "A's best was kept from the file";
    EXPECT_EQ(ReadFileBytes(play / HISCORE_FILE), HiscoreBytes(ENDING_SCORE))
        << "the stopped copy wrote its lower best";
    ExpectNoScratchFiles();
}

// Xlib, loaded only here (the test itself links no X library), to destroy the
// game's window from a client of its own, as `xdotool windowclose` does.
int DestroyWindowsNamed(const std::string& display, const char* title) {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) {
        return -1;
    }
    using Window = unsigned long;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto root = reinterpret_cast<Window (*)(void*)>(dlsym(xlib, "XDefaultRootWindow"));
    auto tree = reinterpret_cast<int (*)(void*, Window, Window*, Window*, Window**, unsigned*)>(
        dlsym(xlib, "XQueryTree"));
    auto name = reinterpret_cast<int (*)(void*, Window, char**)>(dlsym(xlib, "XFetchName"));
    auto destroy = reinterpret_cast<int (*)(void*, Window)>(dlsym(xlib, "XDestroyWindow"));
    auto release = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XFree"));
    auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(xlib, "XSync"));
    auto close = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XCloseDisplay"));
    void* connection = open != nullptr ? open(display.c_str()) : nullptr;
    if (connection == nullptr) {
        dlclose(xlib);
        return -1;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int destroyed = 0;
    if (tree(connection, root(connection), &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            char* text = nullptr;
            if (name(connection, children[i], &text) != 0 && text != nullptr) {
                if (std::strcmp(text, title) == 0) {
                    destroy(connection, children[i]);
                    ++destroyed;
                }
                release(text);
            }
        }
        if (children != nullptr) {
            release(children);
        }
    }
    sync(connection, 0);
    close(connection);
    dlclose(xlib);
    return destroyed;
}

// A game left in progress, resumed on the display (with the options given),
// whose window called TALVEN is destroyed once it has flipped six frames; its
// eighth flip waits for that. windows says how many were destroyed.
Outcome RunDestroyingTheWindow(const Kit& kit, const fs::path& play, const fs::path& scratch,
                               const std::string& display, RunOptions options, int& windows) {
    WriteFileBytes(play / AUTOSAVE_FILE, ImageBytes(LongGame()));
    const fs::path ready = scratch / "ready";
    const fs::path destroyed = scratch / "destroyed";
    options.presses = "3:10";
    options.preloads = {kit.stepShim.string()};
    options.env = {
        "SDL_VIDEODRIVER=x11", "DISPLAY=" + display,
        "TALVEN_STEPS=flip#6:mark:" + ready.string() + ",flip#8:wait:" + destroyed.string(),
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    auto game = std::async(std::launch::async, [&] { return RunGame(kit, play, options); });
    windows = WaitForFile(ready) ? DestroyWindowsNamed(display, "TALVEN") : 0;
    WriteFileBytes(destroyed, "");
    return game.get();
}

// Another X client destroys the game's window at the fifth frame of a resumed
// game: the next request of the game meets a BadWindow error, whose default
// handler ends the program unsaved. The game in progress is saved first, and
// the program ends with the status of a lost display.
TEST_F(HostileDir, ADestroyedWindowEndsTheGameAndSavesTheGameInProgress) {
    VirtualDisplay server;
    if (!server.problem.empty()) {
        GTEST_SKIP() << server.problem;
    }
    const GameRecord longGame = LongGame();
    RunOptions options;
    options.timeoutSeconds = 60;  // nothing in the script ends the session
    int windows = 0;
    const Outcome outcome =
        RunDestroyingTheWindow(kit, play, scratch.path, server.display, options, windows);
    ASSERT_GT(windows, 0) << "no window called TALVEN to destroy";
    EXPECT_TRUE(outcome.Exited(DISPLAY_LOST_STATUS)) << Describe(outcome);
    EXPECT_EQ(outcome.output, "");
    const GameRecord record = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_TRUE(IsPlausibleRecord(record));
    EXPECT_EQ(record.playing, 1);
    EXPECT_LT(record.countdown, longGame.countdown) << "the game played was not saved";
    ExpectNoScratchFiles();
}

// The same destroyed window where the handheld's launcher is there (a
// stand-in at its path, in a private mount namespace, that records how it
// was started): the game in progress is saved, then the launcher replaces
// the game, from its own folder, as the exit handler would have started it.
TEST_F(HostileDir, ADestroyedWindowStillStartsTheLauncher) {
    VirtualDisplay server;
    if (!server.problem.empty()) {
        GTEST_SKIP() << server.problem;
    }
    std::string why;
    const std::vector<std::string> privateMounts = MountNamespaceCommand(why);
    if (privateMounts.empty()) {
        GTEST_SKIP() << why;
    }
    const fs::path launched = scratch.path / "launched";
    WriteFileBytes(scratch.path / "launcher",
                   "#!/bin/sh\n{ echo \"$0\"; pwd; } >" + launched.string() + "\nexit 7\n");
    fs::permissions(scratch.path / "launcher", fs::perms::owner_all);
    fs::create_directories(scratch.path / "upper");
    fs::create_directories(scratch.path / "work");
    const std::string putLauncher =
        "mount -t overlay overlay -o lowerdir=/usr,upperdir=" + (scratch.path / "upper").string() +
        ",workdir=" + (scratch.path / "work").string() + " /usr && mkdir -p /usr/gp2x && cp " +
        (scratch.path / "launcher").string() + " /usr/gp2x/gp2xmenu && exec \"$@\"";
    const GameRecord longGame = LongGame();
    RunOptions options;
    options.wrapper = privateMounts;
    options.wrapper.insert(options.wrapper.end(), {"/bin/sh", "-c", putLauncher, "sh"});
    options.timeoutSeconds = 60;
    int windows = 0;
    const Outcome outcome =
        RunDestroyingTheWindow(kit, play, scratch.path, server.display, options, windows);
    ASSERT_GT(windows, 0) << "no window called TALVEN to destroy";
    EXPECT_TRUE(outcome.Exited(7))
        << "the launcher did not replace the game: " << Describe(outcome);
    EXPECT_EQ(ReadFileBytes(launched), "/usr/gp2x/gp2xmenu\n/usr/gp2x\n");
    const GameRecord record = RecordOfBytes(ReadFileBytes(play / AUTOSAVE_FILE));
    EXPECT_EQ(record.playing, 1);
    EXPECT_LT(record.countdown, longGame.countdown) << "the game played was not saved";
    ExpectNoScratchFiles();
}

}  // namespace
