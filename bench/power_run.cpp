// talven_power_run [--warmup S] [--seconds S] [--log FILE] [--also PID] -- PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM (with power_shim preloaded by the caller's environment),
// lets it settle for the warm-up, then measures it from outside for the given
// seconds through /proc: CPU time of all its threads (schedstat, in ns), their
// context switches, voluntary and involuntary (each one a wake-up or a
// preemption), the thread count and the resident memory. Then ends it with
// SIGTERM (SDL turns that into a quit), reads the shim's log from FILE and
// adds the periods between the flips called inside the window, measured at
// their calls and at their returns (what a player sees), the sleeps made
// inside it (SDL_Delay calls and absolute sleeps: how many, and by how much
// they overslept what they asked for) and the delays of the presses made
// inside it. With --also, another
// process (the X server) is measured over the same window. Prints one line:
//   RESULT cpu_pct=... wakeups_per_s=... threads=... rss_kb=... hwm_kb=...
//          flips_per_s=... period_mean_ms=... period_median_ms=...
//          period_p99_ms=... period_max_ms=... delays=... delay_mean_ms=...
//          delay_p99_ms=... delay_max_ms=... sleeps_per_s=... oversleep_mean_ms=...
//          threads_changed=... return_mean_ms=... return_p99_ms=...
//          return_max_ms=... return_over_62=... frame_mean_ms=... frame_max_ms=...
// (frame_*: the periods between the ends of absolute sleeps, which are the
// starts of efficient play frames, whether they flipped or not)
// and one "THREAD name cpu_pct=... wakeups_per_s=..." line per thread name
// (threads of one name, such as a GL driver's workers, summed), and with --also
// an "ALSO cpu_pct=... wakeups_per_s=..." line.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/monotonic_clock.h"

namespace {

struct TaskSample {
    std::string name;
    std::int64_t cpuNs = 0;
    std::int64_t switches = 0;
};

struct Sample {
    std::int64_t at = 0;  // ns, CLOCK_MONOTONIC
    std::map<int, TaskSample> tasks;
    long rssKb = 0;
    long hwmKb = 0;
    int listError = 0;  // errno when the thread list could not be read
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long StatusField(const std::string& status, const char* field) {
    const std::size_t at = status.find(field);
    if (at == std::string::npos) {
        return 0;
    }
    return std::atol(status.c_str() + at + std::strlen(field));
}

Sample TakeSample(pid_t pid) {
    Sample sample;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* dir = opendir((base + "/task").c_str()); dir != nullptr) {
        while (const dirent* entry = readdir(dir)) {
            const int tid = std::atoi(entry->d_name);
            if (tid <= 0) {
                continue;
            }
            const std::string task = base + "/task/" + entry->d_name;
            TaskSample t;
            t.cpuNs = std::atoll(ReadAll(task + "/schedstat").c_str());
            const std::string status = ReadAll(task + "/status");
            t.switches = StatusField(status, "\nvoluntary_ctxt_switches:") +
                         StatusField(status, "\nnonvoluntary_ctxt_switches:");
            t.name = ReadAll(task + "/comm");
            if (!t.name.empty() && t.name.back() == '\n') {
                t.name.pop_back();
            }
            std::replace(t.name.begin(), t.name.end(), ' ', '_');
            sample.tasks[tid] = t;
        }
        closedir(dir);
    } else {
        sample.listError = errno;
    }
    const std::string status = ReadAll(base + "/status");
    sample.rssKb = StatusField(status, "\nVmRSS:");
    sample.hwmKb = StatusField(status, "\nVmHWM:");
    sample.at = NowNs();
    return sample;
}

void SleepSeconds(double seconds) {
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds);
    span.tv_nsec = static_cast<long>((seconds - static_cast<double>(span.tv_sec)) * 1e9);
    while (nanosleep(&span, &span) != 0) {
    }
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(share * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

bool Ended(pid_t child, double seconds) {
    const std::int64_t until = NowNs() + static_cast<std::int64_t>(seconds * 1e9);
    while (NowNs() < until) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return true;
        }
        SleepSeconds(0.02);
    }
    return false;
}

// CPU ns and context switches of one thread since `start` (all of them when
// it was not there yet).
std::pair<std::int64_t, std::int64_t> TaskGrowth(const Sample& start, int tid,
                                                 const TaskSample& task) {
    const auto before = start.tasks.find(tid);
    if (before == start.tasks.end()) {
        return {task.cpuNs, task.switches};
    }
    return {task.cpuNs - before->second.cpuNs, task.switches - before->second.switches};
}

// CPU ns and context switches of the threads in `end`, less what the same
// threads had in `start`.
std::pair<std::int64_t, std::int64_t> Growth(const Sample& start, const Sample& end) {
    std::int64_t cpu = 0, switches = 0;
    for (const auto& [tid, task] : end.tasks) {
        const auto [taskCpu, taskSwitches] = TaskGrowth(start, tid, task);
        cpu += taskCpu;
        switches += taskSwitches;
    }
    return {cpu, switches};
}

// Why a child is no longer there, for the message that says so.
std::string HowItEnded(int status) {
    if (WIFEXITED(status)) {
        return "it exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("it was killed by ") + strsignal(WTERMSIG(status));
    }
    return "it stopped";
}

// Whether the child still runs: one that has ended stays readable in /proc
// until it is reaped, so its samples alone would not tell. When it has ended,
// `why` says how.
bool StillRunning(pid_t child, std::string& why) {
    int status = 0;
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == 0) {
        return true;
    }
    why = got == child ? HowItEnded(status) : std::string("waitpid: ") + std::strerror(errno);
    return false;
}

// Ends a child that still runs: SIGTERM (SDL turns it into a quit), SIGKILL
// when that has not ended it in 10 s.
void EndChild(pid_t child) {
    kill(child, SIGTERM);
    if (!Ended(child, 10)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::fprintf(stderr, "the program did not end on SIGTERM\n");
    }
}

struct Options {
    double warmup = 2;
    double seconds = 10;
    std::string log;
    pid_t also = 0;
    int first = 0;  // argv's index of PROGRAM
};

// The options before "--"; false when they do not make a run.
bool ParseOptions(int argc, char** argv, Options& options) {
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (first + 1 >= argc) {
            first = argc;
            break;
        }
        if (arg == "--warmup") {
            options.warmup = std::atof(argv[++first]);
        } else if (arg == "--seconds") {
            options.seconds = std::atof(argv[++first]);
        } else if (arg == "--log") {
            options.log = argv[++first];
        } else if (arg == "--also") {
            options.also = static_cast<pid_t>(std::atoi(argv[++first]));
        } else {
            first = argc;
            break;
        }
    }
    options.first = first;
    return first < argc && options.seconds > 0;
}

// Starts PROGRAM with its arguments; -1 when it cannot be forked.
pid_t StartProgram(char** command) {
    // A SIGCHLD ignored by whoever started us would reap the child unseen.
    signal(SIGCHLD, SIG_DFL);
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    return child;
}

// What the shim logged inside the window [from, to], in milliseconds.
struct LogFigures {
    std::vector<double> periods;        // between flips, at their calls
    std::vector<double> returnPeriods;  // between flips, at their returns
    std::vector<double> delays;         // from a press to the screen
    std::vector<double> oversleeps;     // of the sleeps
    std::vector<double> framePeriods;   // between the ends of absolute sleeps
    std::size_t flips = 0;
};

LogFigures ReadShimLog(const std::string& log, std::int64_t from, std::int64_t to) {
    LogFigures figures;
    std::int64_t lastCall = 0;
    std::int64_t lastReturn = 0;
    std::int64_t lastWake = 0;
    std::ifstream in(log);
    std::string kind;
    long long a = 0, b = 0;
    while (in >> kind >> a >> b) {
        const bool inside = a >= from && a <= to;
        if (kind == "S" || kind == "A") {
            long long asked = 0;
            in >> asked;
            // A relative sleep overshoots its length, an absolute one its deadline.
            const long long due = kind == "S" ? a + asked * 1000000 : asked;
            // An absolute sleep that a signal cut short is slept again to the
            // same deadline: only the sleep that reached it counts.
            if (inside && !(kind == "A" && b < due)) {
                figures.oversleeps.push_back(static_cast<double>(b - due) / 1e6);
                if (kind == "A" && lastWake != 0) {
                    figures.framePeriods.push_back(static_cast<double>(b - lastWake) / 1e6);
                }
                lastWake = kind == "A" ? b : lastWake;
            }
            continue;
        }
        if (kind == "F" && inside) {
            if (lastCall != 0) {
                figures.periods.push_back(static_cast<double>(a - lastCall) / 1e6);
                figures.returnPeriods.push_back(static_cast<double>(b - lastReturn) / 1e6);
            }
            lastCall = a;
            lastReturn = b;
            ++figures.flips;
        } else if (kind == "D" && inside) {
            figures.delays.push_back(static_cast<double>(b - a) / 1e6);
        }
    }
    return figures;
}

double Largest(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The RESULT line (see the top of this file).
void PrintResult(const Sample& start, const Sample& end, bool threadsChanged,
                 const LogFigures& log) {
    const double wallNs = static_cast<double>(end.at - start.at);
    const auto [cpuNs, switches] = Growth(start, end);
    std::printf(
        "RESULT cpu_pct=%.3f wakeups_per_s=%.1f threads=%zu rss_kb=%ld hwm_kb=%ld flips_per_s=%.2f "
        "period_mean_ms=%.4f period_median_ms=%.3f period_p99_ms=%.3f period_max_ms=%.3f "
        "delays=%zu delay_mean_ms=%.2f delay_p99_ms=%.2f delay_max_ms=%.2f sleeps_per_s=%.1f "
        "oversleep_mean_ms=%.4f threads_changed=%d return_mean_ms=%.4f return_p99_ms=%.3f "
        "return_max_ms=%.3f return_over_62=%zu frame_mean_ms=%.4f frame_max_ms=%.3f\n",
        100.0 * static_cast<double>(cpuNs) / wallNs, static_cast<double>(switches) * 1e9 / wallNs,
        end.tasks.size(), end.rssKb, end.hwmKb, static_cast<double>(log.flips) * 1e9 / wallNs,
        Mean(log.periods), Percentile(log.periods, 0.5), Percentile(log.periods, 0.99),
        Largest(log.periods), log.delays.size(), Mean(log.delays), Percentile(log.delays, 0.99),
        Largest(log.delays), static_cast<double>(log.oversleeps.size()) * 1e9 / wallNs,
        Mean(log.oversleeps), threadsChanged ? 1 : 0, Mean(log.returnPeriods),
        Percentile(log.returnPeriods, 0.99), Largest(log.returnPeriods),
        static_cast<std::size_t>(std::count_if(log.returnPeriods.begin(), log.returnPeriods.end(),
                                               [](double p) { return p > 62.0; })),
        Mean(log.framePeriods), Largest(log.framePeriods));
}

// Whether a thread came or went inside the window: what it did before it
// came, or after the last sample, is not seen.
bool ThreadsChanged(const Sample& start, const Sample& end) {
    bool changed = start.tasks.size() != end.tasks.size();
    for (const auto& [tid, task] : end.tasks) {
        changed = changed || !start.tasks.contains(tid);
    }
    return changed;
}

// The THREAD lines, by thread name (threads of one name, such as a GL
// driver's workers, summed).
void PrintThreads(const Sample& start, const Sample& end) {
    const double wallNs = static_cast<double>(end.at - start.at);
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> byName;
    for (const auto& [tid, task] : end.tasks) {
        const auto [cpu, sw] = TaskGrowth(start, tid, task);
        byName[task.name].first += cpu;
        byName[task.name].second += sw;
    }
    for (const auto& [name, totals] : byName) {
        std::printf("THREAD %s cpu_pct=%.3f wakeups_per_s=%.1f\n", name.c_str(),
                    100.0 * static_cast<double>(totals.first) / wallNs,
                    static_cast<double>(totals.second) * 1e9 / wallNs);
    }
}

// The ALSO line, of the other process over the same window.
void PrintAlso(const Sample& start, const Sample& end) {
    const auto [cpu, sw] = Growth(start, end);
    const double span = static_cast<double>(end.at - start.at);
    std::printf("ALSO cpu_pct=%.3f wakeups_per_s=%.1f\n", 100.0 * static_cast<double>(cpu) / span,
                static_cast<double>(sw) * 1e9 / span);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--warmup S] [--seconds S] [--log FILE] [--also PID] -- PROGRAM "
                     "[ARGUMENTS...]\n",
                     argv[0]);
        return 2;
    }
    const pid_t child = StartProgram(argv + options.first);
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    SleepSeconds(options.warmup);
    const pid_t also = options.also;
    const Sample alsoStart = also != 0 ? TakeSample(also) : Sample{};
    const Sample start = TakeSample(child);
    SleepSeconds(options.seconds);
    const Sample end = TakeSample(child);
    const Sample alsoEnd = also != 0 ? TakeSample(also) : Sample{};
    std::string why;
    if (!StillRunning(child, why)) {
        std::fprintf(stderr, "the program ended before it was measured: %s\n", why.c_str());
        return 1;
    }
    EndChild(child);
    // A program that still ran but whose threads could not be listed has not
    // ended: saying so would send the search for its end the wrong way.
    if (start.tasks.empty() || end.tasks.empty()) {
        const int error = start.tasks.empty() ? start.listError : end.listError;
        std::fprintf(stderr, "the program ran, but its threads could not be read in /proc: %s\n",
                     error != 0 ? std::strerror(error) : "none listed");
        return 1;
    }
    PrintResult(start, end, ThreadsChanged(start, end), ReadShimLog(options.log, start.at, end.at));
    PrintThreads(start, end);
    if (also != 0 && !alsoEnd.tasks.empty()) {
        PrintAlso(alsoStart, alsoEnd);
    }
    return 0;
}
