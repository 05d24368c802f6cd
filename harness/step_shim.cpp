// Preloaded into the real game binary by the reliability suites: does things
// at numbered calls of a few functions, so that a test can put a signal, the
// loss of the display or another copy of the game at an exact point of a run.
// TALVEN_STEPS holds comma-separated steps "EVENT#N:ACTION:ARGUMENTS":
//
//   EVENT    flip (SDL_Flip), rename, fdopen, fwrite, or fopen@NAME (the opens
//            of files called NAME); N counts from 1 for each event
//   ACTION   mark:PATH            after the call, create the file PATH, which
//                                 holds this process's id
//            swap:PATH            before it, replace PATH by a FIFO that no
//                                 one writes (an open of it waits)
//            swap-idle:PATH       the same, but held open for writing by this
//                                 process (an open succeeds, a read waits)
//            stall-loader         (fopen@NAME only) once the stream this open
//                                 gives has been read and then sought back
//                                 to its start, as a header check before
//                                 the loader does, every later fread of it
//                                 waits until a signal arrives, then reads
//                                 nothing: a file that stalls in the loader
//            wait:PATH[:SECONDS]  before it, wait until PATH exists (at most
//                                 SECONDS, 60 unless given)
//            raise:SIGNAL         before it, raise the signal in this thread
//            spin                 before it, keep this thread busy for ever:
//                                 a loader that never returns, whatever
//                                 signal arrives
//            kill:SIGNAL:PID      before it, send the signal to process PID
//
// Several steps at the same call run in the order given, the marks after the
// call. Marks and waits between two copies of the game order them exactly.
//
// TALVEN_PEAK_FILE names a file that gets, when the process exits, the most
// memory it held resident since it was started (VmHWM, in KiB). What the
// parent sees (getrusage) would count the pages of the test that forked it.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Step {
    std::string event;  // "flip", "rename", ..., "fopen@hiscore.tvn"
    long at = 0;
    std::string action;
    std::vector<std::string> arguments;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, begin);
        parts.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos) {
            return parts;
        }
        begin = end + 1;
    }
}

std::vector<Step> ReadSteps() {
    std::vector<Step> steps;
    const char* text = std::getenv("TALVEN_STEPS");
    if (text == nullptr || *text == '\0') {
        return steps;
    }
    for (const std::string& item : Split(text, ',')) {
        std::vector<std::string> fields = Split(item, ':');
        const std::string::size_type hash = fields[0].find('#');
        if (fields.size() < 2 || hash == std::string::npos) {
            std::fprintf(stderr, "step shim: bad step %s\n", item.c_str());
            std::abort();
        }
        Step step;
        step.event = fields[0].substr(0, hash);
        step.at = std::strtol(fields[0].c_str() + hash + 1, nullptr, 10);
        step.action = fields[1];
        step.arguments.assign(fields.begin() + 2, fields.end());
        steps.push_back(step);
    }
    return steps;
}

struct Counter {
    std::string event;
    long count;
};

std::mutex guard;

// Counts one call of the event; the steps due at it, in their order.
std::vector<Step> StepsDue(const std::string& event) {
    // Never destroyed: calls made while the process exits still count.
    static const std::vector<Step>& steps = *new std::vector<Step>(ReadSteps());
    static std::vector<Counter>& counters = *new std::vector<Counter>;
    const std::lock_guard<std::mutex> lock(guard);
    long count = 0;
    bool found = false;
    for (Counter& counter : counters) {
        if (counter.event == event) {
            count = ++counter.count;
            found = true;
        }
    }
    if (!found) {
        counters.push_back({event, 1});
        count = 1;
    }
    std::vector<Step> due;
    for (const Step& step : steps) {
        if (step.event == event && step.at == count) {
            due.push_back(step);
        }
    }
    return due;
}

void Pause() {
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
}

void Before(const std::vector<Step>& due) {
    for (const Step& step : due) {
        if (step.action == "wait") {
            const double seconds =
                step.arguments.size() > 1 ? std::strtod(step.arguments[1].c_str(), nullptr) : 60;
            for (double waited = 0;
                 waited < seconds && access(step.arguments[0].c_str(), F_OK) != 0;
                 waited += 0.005) {
                Pause();
            }
        } else if (step.action == "raise") {
            raise(std::atoi(step.arguments[0].c_str()));
        } else if (step.action == "spin") {
            volatile unsigned long turns = 0;
            for (;;) {
                turns = turns + 1;
            }
        } else if (step.action == "kill") {
            kill(std::atoi(step.arguments[1].c_str()), std::atoi(step.arguments[0].c_str()));
        } else if (step.action == "swap" || step.action == "swap-idle") {
            const char* path = step.arguments[0].c_str();
            unlink(path);
            mkfifo(path, 0644);
            if (step.action == "swap-idle") {
                open(path, O_RDWR | O_CLOEXEC);  // kept open: the pipe stays idle
            }
        }
    }
}

void After(const std::vector<Step>& due) {
    for (const Step& step : due) {
        if (step.action == "mark") {
            const int fd = open(step.arguments[0].c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                char pid[24];
                const int length = std::snprintf(pid, sizeof pid, "%d\n", getpid());
                [[maybe_unused]] const ssize_t written =
                    write(fd, pid, static_cast<std::size_t>(length));
                close(fd);
            }
        }
    }
}

// The stream of a stall-loader step, and how far it has come.
struct StalledStream {
    FILE* stream = nullptr;
    bool read = false;
    bool stalling = false;
};
StalledStream stalled;

void WatchOpened(const std::vector<Step>& due, FILE* opened) {
    for (const Step& step : due) {
        if (step.action == "stall-loader" && opened != nullptr) {
            const std::lock_guard<std::mutex> lock(guard);
            stalled = StalledStream{opened, false, false};
        }
    }
}

// Whether a read of stream must stall, and notes that it was read.
bool StallsRead(FILE* stream) {
    const std::lock_guard<std::mutex> lock(guard);
    if (stream == nullptr || stream != stalled.stream) {
        return false;
    }
    stalled.read = true;
    return stalled.stalling;
}

void NoteSeek(FILE* stream, long long offset, int whence) {
    const std::lock_guard<std::mutex> lock(guard);
    if (stream != nullptr && stream == stalled.stream && stalled.read && offset == 0 &&
        whence == SEEK_SET) {
        stalled.stalling = true;
    }
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string OpenEvent(const char* path) {
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return std::string("fopen@") + (slash != nullptr ? slash + 1 : (path != nullptr ? path : ""));
}

// The peak resident size of this program image, from /proc/self/status, read
// and written with plain system calls: the streams above count as steps.
__attribute__((destructor)) void ReportPeak() {
    const char* path = std::getenv("TALVEN_PEAK_FILE");
    const int status = path != nullptr ? open("/proc/self/status", O_RDONLY | O_CLOEXEC) : -1;
    if (status < 0) {
        return;
    }
    char text[4096] = {};
    const ssize_t got = read(status, text, sizeof text - 1);
    close(status);
    const char* line = got > 0 ? std::strstr(text, "VmHWM:") : nullptr;
    if (line == nullptr) {
        return;
    }
    char peak[32];
    const int length =
        std::snprintf(peak, sizeof peak, "%ld\n", std::strtol(line + 6, nullptr, 10));
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
        [[maybe_unused]] const ssize_t written = write(out, peak, static_cast<std::size_t>(length));
        close(out);
    }
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    static const auto real = Next<int (*)(SDL_Surface*)>("SDL_Flip");
    const std::vector<Step> due = StepsDue("flip");
    Before(due);
    const int result = real(screen);
    After(due);
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    const std::vector<Step> due = StepsDue("rename");
    Before(due);
    const int result = real(from, to);
    After(due);
    return result;
}

extern "C" FILE* fdopen(int fd, const char* mode) {
    static const auto real = Next<FILE* (*)(int, const char*)>("fdopen");
    const std::vector<Step> due = StepsDue("fdopen");
    Before(due);
    FILE* result = real(fd, mode);
    After(due);
    return result;
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    static const auto real =
        Next<std::size_t (*)(const void*, std::size_t, std::size_t, FILE*)>("fwrite");
    const std::vector<Step> due = StepsDue("fwrite");
    Before(due);
    const std::size_t result = real(data, size, count, stream);
    After(due);
    return result;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
    static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen");
    const std::vector<Step> due = StepsDue(OpenEvent(path));
    Before(due);
    FILE* result = real(path, mode);
    WatchOpened(due, result);
    After(due);
    return result;
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    static const auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
    const std::vector<Step> due = StepsDue(OpenEvent(path));
    Before(due);
    FILE* result = real(path, mode);
    WatchOpened(due, result);
    After(due);
    return result;
}

extern "C" std::size_t fread(void* into, std::size_t size, std::size_t count, FILE* stream) {
    static const auto real = Next<std::size_t (*)(void*, std::size_t, std::size_t, FILE*)>("fread");
    if (StallsRead(stream)) {
        pause();  // a signal ends the wait, as it ends a read that waits
        return 0;
    }
    return real(into, size, count, stream);
}

extern "C" int fclose(FILE* stream) {
    static const auto real = Next<int (*)(FILE*)>("fclose");
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (stream != nullptr && stream == stalled.stream) {
            stalled = StalledStream{};  // a later stream may get its address
        }
    }
    return real(stream);
}

extern "C" int fseek(FILE* stream, long offset, int whence) {
    static const auto real = Next<int (*)(FILE*, long, int)>("fseek");
    NoteSeek(stream, offset, whence);
    return real(stream, offset, whence);
}

extern "C" int fseeko(FILE* stream, off_t offset, int whence) {
    static const auto real = Next<int (*)(FILE*, off_t, int)>("fseeko");
    NoteSeek(stream, offset, whence);
    return real(stream, offset, whence);
}

extern "C" int fseeko64(FILE* stream, off64_t offset, int whence) {
    static const auto real = Next<int (*)(FILE*, off64_t, int)>("fseeko64");
    NoteSeek(stream, offset, whence);
    return real(stream, offset, whence);
}
