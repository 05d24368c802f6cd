// talven_pacing play|menu [--frames N | --seconds S]: runs the real play loop
// (RunPlayLoop on a new game) or the real title menu (RunTitleMenu), with the
// real clock (SDL_GetTicks, SDL_Delay), and timestamps every SDL_Flip, both
// when it is called (the loop's own pacing: the frame's start plus its update
// and drawing) and when it returns (the frame handed to the display, which
// adds whatever the flip itself waits for); the period of a frame is the time
// between two such moments. When enough frames have
// been seen, a press of the L shoulder is pushed, which ends the loop the way
// a player would. Reports the periods (median, p99, max, mean and its drift
// from 60 ms) and the CPU time of the process and of the main thread as a
// share of the wall time between the first and the last timed flip.
//
// Linked with --wrap=SDL_Flip: the wrapper below sits between PresentFrame
// and SDL in this program only. Uses the dummy drivers unless SDL_VIDEODRIVER
// or SDL_AUDIODRIVER say otherwise.
#include "flow/pacing.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bench/monotonic_clock.h"
#include "bench/scene.h"
#include "devices/handheld_button.h"
#include "flow/play_loop.h"
#include "flow/title_menu.h"
#include "harness/sdl_events.h"
#include "model/board_rules.h"

extern "C" int __real_SDL_Flip(SDL_Surface* screen);

namespace {

struct Timing {
    long wantedFrames = 0;  // periods to measure, or 0 with a time limit
    double wantedSeconds = 0;
    std::vector<double> calls;  // ms on CLOCK_MONOTONIC when SDL_Flip was called
    std::vector<double> flips;  // and when it returned
    bool stopRequested = false;
    rusage processStart{}, processEnd{}, threadStart{}, threadEnd{};
};
Timing timing;

double CpuMs(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool Enough() {
    const auto periods = static_cast<long>(timing.flips.size()) - 1;
    if (timing.wantedFrames > 0)
        return periods >= timing.wantedFrames;
    return periods > 0 && timing.flips.back() - timing.flips.front() >= timing.wantedSeconds * 1e3;
}

void PushShoulderPress() {
    Push(ButtonPress(BUTTON_L));
}

double Percentile(const std::vector<double>& sorted, double share) {
    const auto rank =
        static_cast<std::size_t>(share * static_cast<double>(sorted.size()) + 0.999999);
    return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

}  // namespace

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen) {
    const double called = NowMs();
    const int status = __real_SDL_Flip(screen);
    if (timing.stopRequested) {
        return status;
    }
    timing.calls.push_back(called);
    timing.flips.push_back(NowMs());
    if (timing.flips.size() == 1) {
        getrusage(RUSAGE_SELF, &timing.processStart);
        getrusage(RUSAGE_THREAD, &timing.threadStart);
    }
    if (Enough()) {
        getrusage(RUSAGE_SELF, &timing.processEnd);
        getrusage(RUSAGE_THREAD, &timing.threadEnd);
        timing.stopRequested = true;
        PushShoulderPress();
    }
    return status;
}

namespace {

// The mode, and the frames or seconds wanted (into `timing`); false for a
// command line that is not one.
bool ParseArguments(int argc, char** argv, std::string& mode) {
    mode = argc >= 2 ? argv[1] : "";
    bool usage = mode != "play" && mode != "menu";
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            timing.wantedFrames = std::atol(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            timing.wantedSeconds = std::atof(argv[i + 1]);
        } else {
            usage = true;
        }
    }
    if (argc % 2 != 0)
        usage = true;
    if (timing.wantedFrames <= 0 && timing.wantedSeconds <= 0) {
        timing.wantedFrames = mode == "play" ? 500 : 2000;
    }
    return !usage;
}

// The two lines of one set of timestamps (at the flips' calls or returns):
// the periods for people, then the RESULT line for the scripts.
void ReportPeriods(const std::string& mode, const char* label, const std::vector<double>& stamps,
                   double cpuPct, double mainCpuPct) {
    std::vector<double> periods;
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        periods.push_back(stamps[i] - stamps[i - 1]);
    }
    const double mean = (stamps.back() - stamps.front()) / static_cast<double>(periods.size());
    std::vector<double> sorted = periods;
    std::sort(sorted.begin(), sorted.end());
    const auto over = [&](double limit) {
        return static_cast<long>(
            std::count_if(periods.begin(), periods.end(), [&](double p) { return p > limit; }));
    };
    std::printf("period ms, flip %-6s min %.3f  median %.3f  p99 %.3f  max %.3f  mean %.4f", label,
                sorted.front(), Percentile(sorted, 0.5), Percentile(sorted, 0.99), sorted.back(),
                mean);
    if (mode == "play") {
        std::printf("  drift %+.4f  over 61 ms: %ld  over 62 ms: %ld", mean - FRAME_MS, over(61.0),
                    over(62.0));
    }
    std::printf("\n");
    std::printf(
        "RESULT mode=%s at=%s frames=%zu median_ms=%.3f p99_ms=%.3f max_ms=%.3f mean_ms=%.4f",
        mode.c_str(), label, periods.size(), Percentile(sorted, 0.5), Percentile(sorted, 0.99),
        sorted.back(), mean);
    if (mode == "play") {
        std::printf(" drift_ms=%+.4f over62=%ld", mean - FRAME_MS, over(62.0));
    }
    std::printf(" cpu_pct=%.1f main_cpu_pct=%.1f\n", cpuPct, mainCpuPct);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode;
    if (!ParseArguments(argc, argv, mode)) {
        std::fprintf(stderr, "usage: %s play|menu [--frames N | --seconds S]\n", argv[0]);
        return 2;
    }
    // Room for every timestamp up front: no allocation while frames are timed.
    const std::size_t room = timing.wantedFrames > 0
                                 ? static_cast<std::size_t>(timing.wantedFrames) + 2
                                 : static_cast<std::size_t>(timing.wantedSeconds * 2000) + 2;
    timing.calls.reserve(room);
    timing.flips.reserve(room);

    HeadlessGame game;
    if (!game.started) {
        std::fprintf(stderr, "the game did not start: %s\n", SDL_GetError());
        return 1;
    }
    std::srand(SDL_GetTicks());
    StartPacing();
    GameRecord record{};
    if (mode == "play") {
        NewGame(record);
        RunPlayLoop(record);
    } else {
        RunTitleMenu(record);
    }
    if (!timing.stopRequested || timing.flips.size() < 2) {
        std::fprintf(stderr, "the loop ended before enough frames were timed\n");
        return 1;
    }

    const double wall = timing.flips.back() - timing.flips.front();
    const double process = CpuMs(timing.processEnd) - CpuMs(timing.processStart);
    const double thread = CpuMs(timing.threadEnd) - CpuMs(timing.threadStart);
    const char* video = std::getenv("SDL_VIDEODRIVER");
    std::printf("%s loop, %zu frame periods over %.1f s (video driver %s)\n", mode.c_str(),
                timing.flips.size() - 1, wall / 1e3, video != nullptr ? video : "default");
    ReportPeriods(mode, "call", timing.calls, 100 * process / wall, 100 * thread / wall);
    ReportPeriods(mode, "return", timing.flips, 100 * process / wall, 100 * thread / wall);
    std::printf("cpu: process %.1f%% of wall time, main thread %.1f%%\n", 100 * process / wall,
                100 * thread / wall);
    return 0;
}
