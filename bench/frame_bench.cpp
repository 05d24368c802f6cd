// talven_bench: the cost of our frames beside their floors, in one run. For
// every scene, "pair/SCENE" alternates, iteration by iteration, one frame of
// our code for the scene and one frame of the very SDL calls that frame makes
// (recorded by talven_calls) issued straight from a list, timing each
// separately: both halves meet the same machine at the same moment, so their
// ratio holds even on a busy machine. Its counters are ours_us and direct_us
// (per frame) and ratio. "floor/memcpy-frame" copies one 320x240 16-bit
// frame. After the runs a table gives each scene's ratios to both floors, and
// the per-pair growth of the board frame from a line fitted over 0 to 35
// pairs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>

#include "bench/direct_calls.h"
#include "bench/scene.h"
#include "presentation/screen_layout.h"

namespace {

constexpr int RECORDED_FRAMES = 64;
constexpr std::size_t FRAME_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 2;
constexpr double GOAL_RATIO = 1.10;

struct Recorded {
    std::vector<DirectFrame> frames;
    double calls = 0;   // per frame
    double pixels = 0;  // per frame
};
std::map<std::string, Recorded> recordings;

alignas(64) std::uint8_t copyFrom[FRAME_BYTES];
alignas(64) std::uint8_t copyTo[FRAME_BYTES];

void Memcpy(benchmark::State& state) {
    std::memset(copyFrom, 0x5A, sizeof copyFrom);
    for (auto _ : state) {
        // Opaque pointers: the compiler may neither drop nor hoist the copy.
        std::uint8_t* to = copyTo;
        const std::uint8_t* from = copyFrom;
        benchmark::DoNotOptimize(to);
        benchmark::DoNotOptimize(from);
        std::memcpy(to, from, FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FRAME_BYTES));
}

void Pair(benchmark::State& state, const Scene& scene) {
    using Clock = std::chrono::steady_clock;
    const Recorded& recorded = recordings.at(scene.name);
    // Each half draws on its own state; both start as EnterScene leaves them.
    SceneState ours, direct;
    EnterScene(scene, direct);
    EnterScene(scene, ours);
    std::size_t next = 0;
    Clock::duration oursTime{}, directTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        RunSceneFrame(scene, ours);
        const auto middle = Clock::now();
        IssueDirectly(recorded.frames[next]);
        const auto end = Clock::now();
        oursTime += middle - start;
        directTime += end - middle;
        next = next + 1 == recorded.frames.size() ? 0 : next + 1;
    }
    const auto micros = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    using benchmark::Counter;
    state.counters["ours_us"] = Counter(micros(oursTime), Counter::kAvgIterations);
    state.counters["direct_us"] = Counter(micros(directTime), Counter::kAvgIterations);
    state.counters["ratio"] = micros(oursTime) / micros(directTime);
    state.counters["calls"] = recorded.calls;
    state.counters["pixels"] = recorded.pixels;
}

// The console output as usual, and the per-frame times kept for the table:
// the median when repetitions were run, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            const std::string name = run.run_name.function_name;
            // The memcpy floor's time, and each pair's counters; every time is in us.
            Keep(median, name, run.GetAdjustedRealTime());
            for (const char* counter : {"ours_us", "direct_us", "ratio"}) {
                if (const auto it = run.counters.find(counter); it != run.counters.end()) {
                    Keep(median, name + ":" + counter, it->second.value);
                }
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const double copy = Time("floor/memcpy-frame");
        std::printf(
            "\nPer frame, real time (%s; ratio = ours / direct, alternated frame by frame):\n",
            medians_.empty() ? "single runs" : "medians of the repetitions");
        std::printf("%-14s %10s %10s %7s %5s %9s %10s %8s\n", "scene", "ours_us", "direct_us",
                    "ratio", "<=1.1", "calls", "pixels", "x_memcpy");
        std::vector<std::string> rows = HeadlineScenes();
        for (int pairs = 0; pairs <= BOARD_CELLS; ++pairs) {
            const std::string name = "board-" + std::to_string(pairs);
            if (std::find(rows.begin(), rows.end(), name) == rows.end())
                rows.push_back(name);
        }
        std::vector<double> xs, ours, direct;
        for (const std::string& scene : rows) {
            const double a = Time("pair/" + scene + ":ours_us");
            const double b = Time("pair/" + scene + ":direct_us");
            const double ratio = Time("pair/" + scene + ":ratio");
            if (a <= 0 || b <= 0)
                continue;
            const Recorded& recorded = recordings.at(scene);
            std::printf("%-14s %10.3f %10.3f %7.3f %5s %9.0f %10.0f %8.2f\n", scene.c_str(), a, b,
                        ratio, ratio <= GOAL_RATIO ? "yes" : "NO", recorded.calls, recorded.pixels,
                        copy > 0 ? a / copy : 0.0);
            if (const auto board = SceneNamed(scene); board && board->kind == SceneKind::Board) {
                xs.push_back(board->pairs);
                ours.push_back(a);
                direct.push_back(b);
            }
        }
        if (copy > 0)
            std::printf("floor/memcpy-frame %.3f us\n", copy);
        if (xs.size() >= 2) {
            const auto [oursBase, oursSlope] = Fit(xs, ours);
            const auto [directBase, directSlope] = Fit(xs, direct);
            std::printf(
                "board frame growth, least squares over %zu pair counts: ours %.3f us + %.4f "
                "us/pair, direct %.3f us + %.4f us/pair (slope ratio %.3f)\n",
                xs.size(), oursBase, oursSlope, directBase, directSlope, oursSlope / directSlope);
        }
    }

private:
    void Keep(bool median, const std::string& key, double value) {
        if (median) {
            medians_[key] = value;
        } else {
            singles_[key].push_back(value);
        }
    }

    double Time(const std::string& name) const {
        if (const auto it = medians_.find(name); it != medians_.end())
            return it->second;
        const auto it = singles_.find(name);
        if (it == singles_.end() || it->second.empty())
            return 0;
        return std::accumulate(it->second.begin(), it->second.end(), 0.0) / it->second.size();
    }

    static std::pair<double, double> Fit(const std::vector<double>& x,
                                         const std::vector<double>& y) {
        const double n = static_cast<double>(x.size());
        const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
        const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            sxy += (x[i] - mx) * (y[i] - my);
            sxx += (x[i] - mx) * (x[i] - mx);
        }
        const double slope = sxy / sxx;
        return {my - slope * mx, slope};
    }

    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> singles_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    HeadlessGame game;
    if (!game.started) {
        std::fprintf(stderr, "the game did not start: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<std::string> names = HeadlineScenes();
    for (int pairs = 0; pairs <= BOARD_CELLS; ++pairs) {
        const std::string name = "board-" + std::to_string(pairs);
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }

    benchmark::RegisterBenchmark("floor/memcpy-frame", Memcpy)->Unit(benchmark::kMicrosecond);
    for (const std::string& name : names) {
        const Scene scene = *SceneNamed(name);
        const std::vector<FrameCalls> calls = RecordedCalls(name, RECORDED_FRAMES);
        Recorded& recorded = recordings[name];
        recorded.frames = Resolve(calls);
        for (const FrameCalls& frame : calls) {
            recorded.calls += static_cast<double>(frame.size()) / RECORDED_FRAMES;
            recorded.pixels += static_cast<double>(DrawnPixels(frame)) / RECORDED_FRAMES;
        }
        SceneState check;
        if (!ReplayMatches(scene, check, recorded.frames)) {
            std::fprintf(stderr, "the recorded calls of %s do not redraw its screen\n",
                         name.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(("pair/" + name).c_str(), [scene](benchmark::State& state) {
            Pair(state, scene);
        })->Unit(benchmark::kMicrosecond);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
