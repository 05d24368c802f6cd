/*
 * Starts a program in a forked child, collects what it prints through a pipe, and reports how it
 * ended. RunProcess does that work; RunGame and RunCommand only prepare its arguments, the first
 * with an environment rebuilt for the game, the second with the current one unchanged.
 * MountNamespaceCommand uses RunCommand in turn to try out its candidates. A Kit has to be built
 * before RunGame, which takes the binary and shim paths from it. Snapshot stands apart and turns a
 * directory tree into text that can be compared.
 */
#include "harness/game_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "harness/scratch_dir.h"

extern char** environ;

namespace {

void CopyReadable(const fs::path& from, const fs::path& to, fs::perms mode) {
    // Overwriting lets a Kit be built again in a directory that already holds one.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, mode);
}

const fs::perms READABLE =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
const fs::perms RUNNABLE =
    READABLE | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// Builds the list in layers: the inherited variables without those set here, then the fixed
// settings, then options.env, which comes last so that it can override either.
std::vector<std::string> Environment(const Kit& kit, const RunOptions& options) {
    std::vector<std::string> env;
    const char* const replaced[] = {
        "SDL_VIDEODRIVER=",     "SDL_AUDIODRIVER=",      "ASAN_OPTIONS=",
        "LD_PRELOAD=",          "TALVEN_PRESSES=",       "LSAN_OPTIONS=",
        "TALVEN_VIRTUAL_TIME=", "TALVEN_VIRTUAL_START=", "TALVEN_SEED="};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool keep = true;
        for (const char* prefix : replaced) {
            // The prefixes end in "=", so a variable whose name merely begins with one of these
            // names is kept.
            keep = keep && std::strncmp(*entry, prefix, std::strlen(prefix)) != 0;
        }
        if (keep) {
            env.emplace_back(*entry);
        }
    }
    env.emplace_back("SDL_VIDEODRIVER=dummy");
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    // The sanitizer build's runtime must come first, before the preloaded
    // shims (plain code that needs none of it). Leaks are looked for, with
    // full stacks so that the suppressions of SDL's own leaks match (and,
    // used, print nothing: the game itself prints nothing). A request
    // for more memory than there is gets null, as from the C library's malloc,
    // instead of stopping the program.
    env.emplace_back(
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:fast_unwind_on_malloc=0:"
        "allocator_may_return_null=1");
    env.emplace_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                     LSAN_SUPPRESSIONS);
    std::string preload = "LD_PRELOAD=" + kit.shim.string();
    for (const std::string& more : options.preloads) {
        preload += ":" + more;
    }
    env.push_back(preload);
    env.push_back("TALVEN_PRESSES=" + options.presses);
    if (!options.realTime) {
        env.emplace_back("TALVEN_VIRTUAL_TIME=1");
    }
    // A setting of the caller's replaces one of the same name (getenv finds
    // the first); a bare NAME removes it.
    for (const std::string& setting : options.env) {
        // Only the first "=" divides name from value: "A=b=c" removes any "A=" entry and is then
        // added whole. For a bare "A", find gives npos, substr takes the whole string, and nothing
        // is added after the removal.
        const std::size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals) + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name); });
        if (equals != std::string::npos) {
            env.push_back(setting);
        }
    }
    return env;
}

// For use in the child after fork. Descriptor 2 is the pipe by then, so the message ends up in
// Outcome::output. _exit skips the exit handlers and stdio buffers copied from the parent, which
// would otherwise run or be flushed twice.
[[noreturn]] void ChildFailed(const char* what) {
    const std::string message = std::string("runner: ") + what + ": " + std::strerror(errno) + "\n";
    [[maybe_unused]] const ssize_t ignored = write(2, message.data(), message.size());
    _exit(126);
}

// Seconds on the monotonic clock, so setting the system time cannot move a deadline.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::string Describe(const Outcome& outcome) {
    std::ostringstream text;
    // Tested first because a run stopped at its deadline normally carries the SIGKILL that stopped
    // it as well.
    if (outcome.timedOut) {
        text << "timed out";
    } else if (outcome.signal != 0) {
        text << "killed by signal " << outcome.signal << " (" << strsignal(outcome.signal) << ")";
    } else {
        text << "exit status " << outcome.status;
    }
    if (!outcome.output.empty()) {
        text << ", output:\n" << outcome.output;
    } else {
        text << ", no output";
    }
    return text.str();
}

Kit::Kit(const fs::path& where) {
    fs::create_directories(where);
    // Set explicitly because the umask may have taken bits away when the directory was created,
    // and another user must be able to enter it.
    fs::permissions(where, RUNNABLE);
    binary = where / "talven";
    shim = where / "libpress_shim.so";
    removeDirShim = where / "libremove_dir_shim.so";
    stepShim = where / "libstep_shim.so";
    data = where / "data";
    CopyReadable(TALVEN_BINARY, binary, RUNNABLE);
    CopyReadable(PRESS_SHIM, shim, RUNNABLE);
    CopyReadable(REMOVE_DIR_SHIM, removeDirShim, RUNNABLE);
    CopyReadable(STEP_SHIM, stepShim, RUNNABLE);
    fs::create_directory(data);
    fs::permissions(data, RUNNABLE);
    for (const auto& entry : fs::directory_iterator(TALVEN_DATA_DIR)) {
        CopyReadable(entry.path(), data / entry.path().filename(), READABLE);
    }
}

// Falls back to 65534, the customary id, when the user database has no such entry.
uid_t NobodyUid() {
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t NobodyGid() {
    const passwd* entry = getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

// Each candidate is tested with a real mount, since unshare can succeed where mounting is still
// refused. The probe's tmpfs goes away with its namespace. For root, why may hold the first
// candidate's failure even though the second is returned, so read it only when the result is
// empty.
std::vector<std::string> MountNamespaceCommand(std::string& why) {
    std::vector<std::vector<std::string>> candidates;
    if (RunningAsRoot()) {
        candidates.push_back({"/usr/bin/unshare", "-m"});
    }
    candidates.push_back({"/usr/bin/unshare", "-r", "-m"});
    why.clear();
    for (const auto& candidate : candidates) {
        std::vector<std::string> probe = candidate;
        probe.insert(probe.end(), {"/bin/sh", "-c", "mount -t tmpfs none /mnt 2>&1"});
        const Outcome outcome = RunCommand(probe);
        if (outcome.Exited(0)) {
            return candidate;
        }
        why += candidate.back() + " " + candidate[1] + ": " + Describe(outcome) + "; ";
    }
    why = "no private mount namespace here (" + why + ")";
    return {};
}

Outcome RunGame(const Kit& kit, const fs::path& cwd, const RunOptions& options) {
    // The wrapper's words come first and the binary last, so the wrapper receives the binary as
    // its argument; with no wrapper the binary is argv[0].
    std::vector<std::string> argv = options.wrapper;
    argv.push_back(kit.binary.string());
    return RunProcess(argv, Environment(kit, options), cwd, options);
}

Outcome RunCommand(const std::vector<std::string>& argv) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    return RunProcess(argv, env, fs::current_path(), RunOptions{});
}

Outcome RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const fs::path& cwd, const RunOptions& options) {
    // execve wants null-terminated arrays of pointers. These point into the strings of argv and
    // env, which stay alive in the caller throughout.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : env) {
        envp.push_back(const_cast<char*>(setting.c_str()));
    }
    envp.push_back(nullptr);
    // Looked up before the fork, because a user database lookup may take locks or allocate, which
    // is risky in the child of a threaded process.
    const uid_t nobody = NobodyUid();
    const gid_t nogroup = NobodyGid();

    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on
    // 1 and 2 do not inherit the flag and stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return Outcome{-1, 0, false, "runner: pipe failed"};
    }
    const pid_t child = fork();
    if (child == 0) {
        // A process group of its own lets the timeout reach a wrapper's children too.
        setpgid(0, 0);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (options.noFileSize) {
            signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_FSIZE, &none) != 0) {
                ChildFailed("setrlimit");
            }
        }
        if (options.asNobody) {
            // The order matters: after setuid the process would no longer have the right to change
            // its groups or group id.
            if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) {
                ChildFailed("dropping to nobody");
            }
        }
        // Done after the change of user, so that user needs access to cwd.
        if (chdir(cwd.c_str()) != 0) {
            ChildFailed("chdir");
        }
        execve(args[0], args.data(), envp.data());
        ChildFailed("execve");
    }
    // While the parent held this end open, read would never report end of file.
    close(pipeFds[1]);
    Outcome outcome;
    const double deadline = Now() + options.timeoutSeconds;
    char buffer[4096];
    for (;;) {
        pollfd waiting{pipeFds[0], POLLIN, 0};
        const int left = static_cast<int>((deadline - Now()) * 1000);
        // Milliseconds left, rounded towards zero. Under one millisecond counts as none and is
        // handled as a timeout without polling; a negative value must not reach poll, which would
        // wait forever.
        const int ready = left > 0 ? poll(&waiting, 1, left) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            outcome.timedOut = true;
            // The negative id addresses the whole group. The second kill covers a child that has
            // not yet reached setpgid.
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            break;
        }
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file arrives once every process holding the write end has closed it, descendants
        // included.
        if (got <= 0) {
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // Also reaps a child killed at the deadline, so no zombie remains. If a signal ended it,
    // outcome.status keeps its -1.
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    // With an error code instead of exceptions, a directory that cannot be opened gives an empty
    // map.
    for (auto it = fs::recursive_directory_iterator(dir, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        struct stat info {};
        // lstat describes a link itself, not its target; an entry that has vanished meanwhile is
        // skipped.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        std::ostringstream text;
        // The octal mode includes the file type bits, so a regular file with mode 644 shows as
        // 100644.
        text << std::oct << info.st_mode << std::dec << " uid " << info.st_uid;
        if (S_ISLNK(info.st_mode)) {
            text << " -> " << fs::read_symlink(path).string();
        } else if (S_ISREG(info.st_mode)) {
            // Small files (the saves) are shown whole, larger ones by a hash.
            const std::string bytes = ReadFileBytes(path);
            text << " " << bytes.size() << " bytes ";
            if (bytes.size() <= 64) {
                for (const char byte : bytes) {
                    char hex[4];
                    // Without the cast, a negative char would be sign-extended and 0xff would
                    // print as ffffffff, too long for the buffer.
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<std::uint8_t>(byte));
                    text << hex;
                }
            } else {
                // std::hash is only guaranteed to repeat within one run of the program, so compare
                // snapshots taken in the same run.
                text << "hash " << std::hex << std::hash<std::string>{}(bytes);
            }
        }
        // Keys are relative to dir, so snapshots of two different directories can be compared.
        entries[path.lexically_relative(dir).string()] = text.str();
    }
    return entries;
}
