// The real game binary, run headless in a scratch working directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/game_record.h"
#include "persistence/save_files.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;     // exit status 0 to 255, or -1 when not a normal exit
    std::string output;  // stdout and stderr together
};

// Runs argv with the extra environment in the current directory.
Outcome RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const fs::path log = fs::current_path() / "output.log";
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        for (const std::string& setting : env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = ReadFileBytes(log);
    fs::remove(log);
    return outcome;
}

const std::vector<std::string> HEADLESS = {
    "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
    // The sanitizer build's runtime must come first; the preloaded press
    // script is plain code and needs none of it.
    "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};

// SDL's audio starts, but the device cannot be opened: its output file would
// lie in a directory that does not exist.
const std::vector<std::string> NO_AUDIO_DEVICE = {"SDL_AUDIODRIVER=disk",
                                                  "SDL_DISKAUDIOFILE=/nonexistent/talven-audio"};

std::vector<std::string> With(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

class Program : public ::testing::Test {
protected:
    void LinkData() { fs::create_directory_symlink(TALVEN_DATA_DIR, "data"); }
    ScratchDir dir;
};

TEST_F(Program, AMissingPictureEndsWithStatus255AndPrintsNothing) {
    fs::create_directory("data");
    for (const auto& entry : fs::directory_iterator(TALVEN_DATA_DIR)) {
        if (entry.path().filename() != "font.bmp") {
            fs::copy(entry.path(), fs::path("data") / entry.path().filename());
        }
    }
    const Outcome outcome = RunCommand({TALVEN_BINARY}, HEADLESS);
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.output, "");
}

TEST_F(Program, AnAudioDeviceThatCannotOpenEndsWithStatus252AndPrintsNothing) {
    LinkData();
    const Outcome outcome = RunCommand({TALVEN_BINARY}, With(HEADLESS, NO_AUDIO_DEVICE));
    EXPECT_EQ(outcome.status, 252);
    EXPECT_EQ(outcome.output, "");
}

TEST_F(Program, ScriptedSessionPlaysLeavesResumesAndQuits) {
    LinkData();
    // Poll 3: L (confirm resume: no autosave yet, so a new game). Poll 10: R
    // leaves the game, which is saved. Poll 14: left steps the menu to quit,
    // poll 16 confirms it.
    const Outcome first = RunCommand(
        {TALVEN_BINARY},
        With(HEADLESS, {"LD_PRELOAD=" PRESS_SHIM, "TALVEN_PRESSES=3:10,10:11,14:2,16:10"}));
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.output, "");
    ASSERT_EQ(fs::file_size(AUTOSAVE_FILE), RECORD_SIZE);
    const std::string saved = ReadFileBytes(AUTOSAVE_FILE);
    RecordImage image;
    std::copy(saved.begin(), saved.end(), image.begin());
    const GameRecord record = RecordFromImage(image);
    EXPECT_EQ(record.playing, 1);
    EXPECT_EQ(record.countdown, 70 - 7) << "the game ran seven frames";

    // Resume it and leave at once: the saved game comes back and moves on.
    const Outcome second =
        RunCommand({TALVEN_BINARY},
                   With(HEADLESS, {"LD_PRELOAD=" PRESS_SHIM, "TALVEN_PRESSES=2:10,4:11,6:2,8:10"}));
    EXPECT_EQ(second.status, 0);
    const std::string resaved = ReadFileBytes(AUTOSAVE_FILE);
    std::copy(resaved.begin(), resaved.end(), image.begin());
    const GameRecord resumed = RecordFromImage(image);
    EXPECT_EQ(resumed.board, record.board);
    EXPECT_EQ(resumed.countdown, record.countdown - 2);
}

TEST_F(Program, EfficientPacingPlaysTheSameScriptedSession) {
    // The presses of the session above arrive at the same polls, so the game
    // runs the same frames however it waits between them.
    LinkData();
    const Outcome outcome =
        RunCommand({TALVEN_BINARY},
                   With(HEADLESS, {"LD_PRELOAD=" PRESS_SHIM, "TALVEN_PRESSES=3:10,10:11,14:2,16:10",
                                   "TALVEN_PACING=efficient"}));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
    ASSERT_EQ(fs::file_size(AUTOSAVE_FILE), RECORD_SIZE);
    const std::string saved = ReadFileBytes(AUTOSAVE_FILE);
    RecordImage image;
    std::copy(saved.begin(), saved.end(), image.begin());
    const GameRecord record = RecordFromImage(image);
    EXPECT_EQ(record.playing, 1);
    EXPECT_EQ(record.countdown, 70 - 7) << "the game ran seven frames";
}

// Runs the binary in a private mount namespace in which a stand-in launcher at
// the handheld's launcher path records how it was started.
TEST_F(Program, ExitHandlerStartsTheLauncherByItsPathFromItsDirectory) {
    LinkData();
    const fs::path here = fs::current_path();
    std::ofstream(here / "launcher") << "#!/bin/sh\n"
                                        "{ echo \"$0\"; echo \"$#\"; pwd; } > "
                                     << (here / "launched").string() << "\nexit 7\n";
    fs::permissions(here / "launcher", fs::perms::owner_all);
    fs::create_directories(here / "upper");
    fs::create_directories(here / "work");
    std::ofstream(here / "run.sh")
        << "set -e\n"
           "mount -t overlay overlay -o lowerdir=/usr,upperdir="
        << (here / "upper").string() << ",workdir=" << (here / "work").string()
        << " /usr\n"
           "mkdir -p /usr/gp2x\n"
           "cp launcher /usr/gp2x/gp2xmenu\n"
           "set +e\n"
           "\"$@\"\n"
           "echo $? > status\n";
    const Outcome probe =
        RunCommand({"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount -t tmpfs none /mnt"}, {});
    if (probe.status != 0) {
        GTEST_SKIP() << "private mount namespaces are not allowed here: " << probe.output;
    }
    // The mixer cannot open, so start-up fails at its last step, after the exit
    // handler was registered: the handler still starts the launcher.
    const Outcome outcome =
        RunCommand({"/usr/bin/unshare", "-m", "/bin/sh", "run.sh", TALVEN_BINARY},
                   With(HEADLESS, NO_AUDIO_DEVICE));
    ASSERT_TRUE(fs::exists(here / "launched")) << outcome.output;
    EXPECT_EQ(ReadFileBytes(here / "launched"), "/usr/gp2x/gp2xmenu\n0\n/usr/gp2x\n");
    EXPECT_EQ(ReadFileBytes(here / "status"), "7\n") << "the launcher replaced the process";

    // With the launcher missing, the process ends with main's own status.
    fs::remove(here / "launched");
    const Outcome without = RunCommand({TALVEN_BINARY}, With(HEADLESS, NO_AUDIO_DEVICE));
    EXPECT_EQ(without.status, 252);
    EXPECT_FALSE(fs::exists(here / "launched"));
}

}  // namespace
