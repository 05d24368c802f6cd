/*
 * Puts a handler of its own in front of those already set for three signals, for the length of the
 * start-up. The first signal is passed on to the earlier handler and arms a timer that sends the
 * same signal again; that one, or any other watched signal arriving sooner, ends the process.
 * Ending the watch restores the earlier handlers and drops the timers. In a browser or on Windows
 * both calls do nothing.
 */
#include "presentation/start_signals.h"

#if defined(__EMSCRIPTEN__) || defined(_WIN32)

// A page is ended by its browser, and Windows sends no such signals.
void WatchStartUpSignals() {}
void EndStartUpWatch() {}

#else

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace {

struct WatchedSignal {
    int signal;
    bool active = false;
    struct sigaction previous {};
    struct sigaction watching {};
    timer_t timer{};  // brings the signal back once the grace has run out
};
std::array<WatchedSignal, 3> watched = {{{SIGTERM}, {SIGINT}, {SIGHUP}}};
volatile std::sig_atomic_t endAsked = 0;

WatchedSignal* WatchOf(int signal) {
    for (WatchedSignal& watch : watched) {
        if (watch.signal == signal && watch.active) {
            return &watch;
        }
    }
    return nullptr;
}

// The signal's default action: the process ends by it.
[[noreturn]] void EndAsUncaught(int signal) {
    // The default action goes in before the signal is unblocked, so that a pending one ends the
    // process too. Should raise return, the exit status follows the shell's custom: 143 for
    // SIGTERM (15).
    struct sigaction uncaught {};
    uncaught.sa_handler = SIG_DFL;
    sigemptyset(&uncaught.sa_mask);
    sigaction(signal, &uncaught, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);  // blocked while its handler runs
    raise(signal);
    _exit(128 + signal);
}

void CallPrevious(const struct sigaction& previous, int signal, siginfo_t* info, void* context) {
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    }
}

void OnSignalInStartUp(int signal, siginfo_t* info, void* context) {
    WatchedSignal* watch = WatchOf(signal);
    if (watch == nullptr || endAsked != 0) {
        EndAsUncaught(signal);
    }
    // One flag serves all three signals, so TERM followed by INT counts as a second request. It is
    // set before the earlier handler runs, because another signal may interrupt that handler.
    endAsked = 1;
    CallPrevious(watch->previous, signal, info, context);
    // SDL's handler puts itself back in place as it runs: the watch goes on.
    sigaction(signal, &watch->watching, nullptr);
    itimerspec grace{};
    // No interval is set, so the timer fires once. A grace of 1500 ms would split into 1 s and
    // 500,000,000 ns.
    grace.it_value = {START_UP_GRACE_MS / 1000, START_UP_GRACE_MS % 1000 * 1'000'000};
    timer_settime(watch->timer, 0, &grace, nullptr);
}

bool IsCaught(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 ||
           (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void Watch(WatchedSignal& watch) {
    struct sigaction current {};
    // A signal already watched is skipped: reading its handler again could store this watch as its
    // own predecessor, which would then call itself.
    if (watch.active || sigaction(watch.signal, nullptr, &current) != 0 || !IsCaught(current)) {
        return;
    }
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = watch.signal;
    if (timer_create(CLOCK_MONOTONIC, &event, &watch.timer) != 0) {
        return;
    }
    watch.previous = current;
    watch.watching.sa_sigaction = OnSignalInStartUp;
    sigemptyset(&watch.watching.sa_mask);
    // Keeps the earlier handler's choice of whether interrupted system calls restart.
    watch.watching.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
    // Set before the handler is installed: a signal arriving at once must find its watch, or it
    // would end the process.
    watch.active = true;
    if (sigaction(watch.signal, &watch.watching, nullptr) != 0) {
        watch.active = false;
        timer_delete(watch.timer);
    }
}

}  // namespace

void WatchStartUpSignals() {
    for (WatchedSignal& watch : watched) {
        Watch(watch);
    }
}

void EndStartUpWatch() {
    for (WatchedSignal& watch : watched) {
        if (watch.active) {
            // The handler goes back first, while the watch is still active, since a signal
            // reaching OnSignalInStartUp without an active watch ends the process. Deleting the
            // timer also cancels a grace still running.
            sigaction(watch.signal, &watch.previous, nullptr);
            watch.active = false;
            timer_delete(watch.timer);
        }
    }
}

#endif
