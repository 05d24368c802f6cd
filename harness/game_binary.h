// The real game binary run headless: a copy of the binary, the preload shim
// and the pictures and sounds in a directory of their own (so that an
// unprivileged user can run them wherever the build lives), and a runner with
// scripted presses, virtual time, and the faults that bind root too.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
    std::string presses;  // TALVEN_PRESSES for the shim: "poll:button,..."
    // The shim answers SDL_GetTicks and SDL_Delay from a virtual clock, so a
    // session of hundreds of frames takes milliseconds. Cases that race the
    // game against something outside it (another process, a server) need the
    // real clock.
    bool realTime = false;
    std::vector<std::string> preloads;  // further libraries preloaded after the shim
    std::vector<std::string> env;       // further NAME=value settings; a bare NAME unsets it
    std::vector<std::string> wrapper;   // command that runs the binary, e.g. unshare
    bool asNobody = false;              // setuid to the unprivileged user first (root only)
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

// Runs a command in the current directory with this process's environment.
Outcome RunCommand(const std::vector<std::string>& argv);
// Runs argv (a path, not looked up) with exactly `env` in `cwd` under the
// options' limits and user; the options' presses, preloads, env and wrapper
// are the caller's business here.
Outcome RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const fs::path& cwd, const RunOptions& options);

// User and group ids of "nobody".
uid_t NobodyUid();
gid_t NobodyGid();

bool RunningAsRoot();

// A command that runs its arguments in a private mount namespace, where the
// caller may mount: `unshare -m` for root, `unshare -r -m` (a user namespace
// of one's own) for anyone else. Empty, with the reason in `why`, when
// neither works here.
std::vector<std::string> MountNamespaceCommand(std::string& why);

// Every entry of a directory (recursively, links not followed) with its kind,
// mode, owner and content, for before-and-after comparisons.
std::map<std::string, std::string> Snapshot(const fs::path& dir);
