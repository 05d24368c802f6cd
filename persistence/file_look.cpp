#include "persistence/file_look.h"

#include <sys/stat.h>

FileLook LookAtFile(const char* path) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return FileLook{false, false, 0};
    }
    return FileLook{true, S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

bool IsThereButNoFile(const char* path) {
    const FileLook look = LookAtFile(path);
    return look.exists && !look.regular;
}

#if defined(__EMSCRIPTEN__)

// A page's files are its own preloaded package: nothing there can wait.
WaitBound::WaitBound() = default;
WaitBound::~WaitBound() = default;
bool WaitBound::Expired() const {
    return false;
}

#else

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

// One timer per thread, made on its first bound, that sends SIGALRM to that
// thread alone: the mixer's thread is never interrupted.
struct BoundTimer {
    pid_t process = 0;  // a forked child must make a timer of its own
    bool ready = false;
    timer_t timer{};
    int depth = 0;
};
thread_local BoundTimer boundTimer;
thread_local volatile std::sig_atomic_t boundExpired = 0;

// Installed without SA_RESTART, so that the waiting call returns EINTR.
void OnBoundExpired(int) {
    boundExpired = 1;
}

bool PrepareBoundTimer() {
    if (boundTimer.ready && boundTimer.process == getpid()) {
        return true;
    }
    struct sigaction expired {};
    expired.sa_handler = OnBoundExpired;
    sigemptyset(&expired.sa_mask);
    expired.sa_flags = 0;
    if (sigaction(SIGALRM, &expired, nullptr) != 0) {
        return false;
    }
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    // The system call rather than glibc's gettid(), which only glibc 2.30
    // has: the handheld's older firmwares run the game too.
    event.sigev_notify_thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    boundTimer.ready = timer_create(CLOCK_MONOTONIC, &event, &boundTimer.timer) == 0;
    boundTimer.process = getpid();
    return boundTimer.ready;
}

void SetBoundTimer(long firstMs, long repeatMs) {
    itimerspec setting{};
    setting.it_value = {firstMs / 1000, firstMs % 1000 * 1'000'000};
    setting.it_interval = {repeatMs / 1000, repeatMs % 1000 * 1'000'000};
    timer_settime(boundTimer.timer, 0, &setting, nullptr);
}

}  // namespace

WaitBound::WaitBound() {
    if (boundTimer.depth++ > 0 || !PrepareBoundTimer()) {
        return;
    }
    boundExpired = 0;
    SetBoundTimer(WAIT_BOUND_MS, WAIT_BOUND_REPEAT_MS);
}

WaitBound::~WaitBound() {
    if (--boundTimer.depth > 0 || !boundTimer.ready || boundTimer.process != getpid()) {
        return;
    }
    SetBoundTimer(0, 0);
}

bool WaitBound::Expired() const {
    return boundExpired != 0;
}

#endif
