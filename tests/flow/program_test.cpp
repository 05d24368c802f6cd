// The real game binary, run headless in a scratch working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/game_binary.h"
#include "harness/record_bytes.h"
#include "harness/scratch_dir.h"
#include "model/game_record.h"
#include "persistence/save_files.h"

namespace {

// SDL's audio starts, but the device cannot be opened: its output file would
// lie in a directory that does not exist.
const std::vector<std::string> NO_AUDIO_DEVICE = {"SDL_AUDIODRIVER=disk",
                                                  "SDL_DISKAUDIOFILE=/nonexistent/talven-audio"};

class Program : public ::testing::Test {
protected:
    void LinkData() { fs::create_directory_symlink(kit.data, dir.path / "data"); }
    Outcome Run(RunOptions options = {}) { return RunGame(kit, dir.path, options); }
    static RunOptions WithEnv(const std::vector<std::string>& env) {
        RunOptions options;
        options.env = env;
        return options;
    }

    ScratchDir dir;
    Kit kit{dir.path / "kit"};
};

TEST_F(Program, AMissingPictureEndsWithStatus255AndPrintsNothing) {
    fs::copy(kit.data, "data");
    fs::remove("data/font.bmp");
    const Outcome outcome = Run();
    EXPECT_TRUE(outcome.Exited(255)) << Describe(outcome);
    EXPECT_EQ(outcome.output, "");
}

TEST_F(Program, AnAudioDeviceThatCannotOpenEndsWithStatus252AndPrintsNothing) {
    LinkData();
    const Outcome outcome = Run(WithEnv(NO_AUDIO_DEVICE));
    EXPECT_TRUE(outcome.Exited(252)) << Describe(outcome);
    EXPECT_EQ(outcome.output, "");
}

// A display number with no X server behind it (no socket, no lock file).
std::string DisplayWithoutServer() {
    for (int number = 4711;; ++number) {
        const std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) {
            return ":" + n;
        }
    }
}

// With no display and no video driver asked for, SDL 2 under sdl12-compat
// settles on its offscreen driver: the game must end at start-up step 1
// (status 255, nothing printed) rather than run unseen. A driver that shows
// nothing but was asked for by name serves (a session that quits at once;
// the dummy one, as SDL's offscreen one draws through EGL, which hangs under
// the sanitizers). Each row: the settings of SDL_VIDEODRIVER and DISPLAY (a
// bare name unsets it), the status.
TEST_F(Program, WithoutADisplayOnlyADriverAskedForServes) {
    for (const fs::path card : {"/dev/dri/card0", "/dev/dri/card1"}) {
        if (access(card.c_str(), R_OK | W_OK) == 0) {
            GTEST_SKIP() << "SDL may show the game through " << card << " (KMS) here";
        }
    }
    LinkData();
    struct Case {
        std::string driver;
        std::string display;
        int status;
    };
    const std::string noServer = "DISPLAY=" + DisplayWithoutServer();
    const Case cases[] = {{"SDL_VIDEODRIVER", "DISPLAY", 255},
                          {"SDL_VIDEODRIVER=", "DISPLAY", 255},
                          {"SDL_VIDEODRIVER", noServer, 255},
                          {"SDL_VIDEODRIVER=dummy", "DISPLAY", 0},
                          {"SDL_VIDEODRIVER=dummy", noServer, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver + " " + c.display);
        RunOptions options = WithEnv(
            {c.driver, c.display, "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + dir.path.string()});
        options.presses = "3:2,5:10";  // left to "quit", confirmed
        const Outcome outcome = Run(options);
        EXPECT_TRUE(outcome.Exited(c.status)) << Describe(outcome);
        EXPECT_EQ(outcome.output, "");
    }
}

// In either pacing: the presses arrive at the same polls, so the game runs the
// same frames however it waits between them.
TEST_F(Program, ScriptedSessionPlaysLeavesResumesAndQuits) {
    LinkData();
    for (const char* pacing : {"exact", "efficient"}) {
        SCOPED_TRACE(pacing);
        fs::remove(AUTOSAVE_FILE);
        RunOptions options = WithEnv({std::string("TALVEN_PACING=") + pacing});
        // Poll 3: L (confirm resume: no autosave yet, so a new game). Poll 10:
        // R leaves the game, which is saved. Poll 14: left steps the menu to
        // quit, poll 16 confirms it.
        options.presses = "3:10,10:11,14:2,16:10";
        const Outcome first = Run(options);
        EXPECT_TRUE(first.Exited(0)) << Describe(first);
        EXPECT_EQ(first.output, "");
        ASSERT_EQ(fs::file_size(AUTOSAVE_FILE), RECORD_SIZE);
        const GameRecord record = RecordOfBytes(ReadFileBytes(AUTOSAVE_FILE));
        EXPECT_EQ(record.playing, 1);
        EXPECT_EQ(record.countdown, 70 - 7) << "the game ran seven frames";

        // Resume it and leave at once: the saved game comes back and moves on.
        options.presses = "2:10,4:11,6:2,8:10";
        const Outcome second = Run(options);
        EXPECT_TRUE(second.Exited(0)) << Describe(second);
        const GameRecord resumed = RecordOfBytes(ReadFileBytes(AUTOSAVE_FILE));
        EXPECT_EQ(resumed.board, record.board);
        EXPECT_EQ(resumed.countdown, record.countdown - 2);
    }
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
    std::string why;
    const std::vector<std::string> privateMounts = MountNamespaceCommand(why);
    if (privateMounts.empty()) {
        GTEST_SKIP() << why;
    }
    // The mixer cannot open, so start-up fails at its last step, after the exit
    // handler was registered: the handler still starts the launcher.
    RunOptions options = WithEnv(NO_AUDIO_DEVICE);
    options.wrapper = privateMounts;
    options.wrapper.insert(options.wrapper.end(), {"/bin/sh", (here / "run.sh").string()});
    const Outcome outcome = Run(options);
    ASSERT_TRUE(fs::exists(here / "launched")) << Describe(outcome);
    EXPECT_EQ(ReadFileBytes(here / "launched"), "/usr/gp2x/gp2xmenu\n0\n/usr/gp2x\n");
    EXPECT_EQ(ReadFileBytes(here / "status"), "7\n") << "the launcher replaced the process";

    // With the launcher missing, the process ends with main's own status.
    fs::remove(here / "launched");
    const Outcome without = Run(WithEnv(NO_AUDIO_DEVICE));
    EXPECT_TRUE(without.Exited(252)) << Describe(without);
    EXPECT_FALSE(fs::exists(here / "launched"));
}

}  // namespace
