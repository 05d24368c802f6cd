// The real game binary run headless for the reliability suites: a copy of the
// binary, the press shim and the pictures and sounds in a directory of their
// own (so that an unprivileged user can run them wherever the build lives),
// a runner with the faults that bind root too, and the scripted sessions.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/game_record.h"

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // exit status 0 to 255, or -1 when the process did not exit
    int signal = 0;   // the signal that ended it, if one did
    bool timedOut = false;
    std::string output;  // stdout and stderr together

    bool Exited(int code) const { return status == code && signal == 0 && !timedOut; }
};
std::string Describe(const Outcome& outcome);

struct RunOptions {
    std::string presses;                // TALVEN_PRESSES for the press shim
    std::vector<std::string> preloads;  // further libraries preloaded after the shim
    std::vector<std::string> env;       // further NAME=value settings
    std::vector<std::string> wrapper;   // command that runs the binary, e.g. unshare
    bool asNobody = false;              // setuid to the unprivileged user first
    bool noFileSize = false;            // RLIMIT_FSIZE 0 with SIGXFSZ ignored
    int timeoutSeconds = 120;
};

// Copies of everything the binary needs, readable and runnable by anyone.
struct Kit {
    explicit Kit(const fs::path& where);
    fs::path binary;
    fs::path shim;
    fs::path removeDirShim;
    fs::path stepShim;
    fs::path data;
};

// Runs the binary in `cwd` (headless, drivers dummy) and waits for it.
Outcome RunGame(const Kit& kit, const fs::path& cwd, const RunOptions& options);

// User and group ids of "nobody".
uid_t NobodyUid();
gid_t NobodyGid();

// The record images the sessions start from.
//
// A game whose first two frames take a pair on the right and are refused by
// the next one, whose second frame sounds the warning and whose ninth frame
// scrolls a pair it cannot take onto the player: every sound plays and the
// game ends with 50 points.
GameRecord EndingGame();
// A new game from a fixed seed, in progress for hundreds of frames.
GameRecord LongGame();

std::string ImageBytes(const GameRecord& record);
GameRecord RecordOfBytes(const std::string& bytes);
std::string HiscoreBytes(std::int32_t best);
constexpr std::int32_t ENDING_SCORE = 50;

// Press scripts (poll:button) for the sessions.
//
// Resume, play EndingGame to its end and leave, quit: writes hiscore.tvn
// (50) in a writable directory, no autosave.
extern const char* const PLAY_TO_THE_END;
// Resume, play six frames and leave a game in progress (saved), quit.
extern const char* const LEAVE_A_GAME;
constexpr int LEAVE_A_GAME_FRAMES = 6;
// PLAY_TO_THE_END, then a new game, six frames, leave (saved), quit: writes
// both files in a writable directory.
extern const char* const BOTH_SAVES;

// Every entry of a directory (recursively, links not followed) with its kind,
// mode, owner and content, for before-and-after comparisons.
std::map<std::string, std::string> Snapshot(const fs::path& dir);
