// The efficient play frame's period in real time: frames that do no work but
// the pacing itself, each waiting to its deadline on the monotonic clock. The
// mean period (counter mean_period_ms) is the time from the first frame's
// start to the last frame's end over the frames; drift_us is how far it lies
// from 60 ms. Run by hand (build/bench/talven_schedule_bench); its figures depend
// on the machine and on what else runs on it.
#include <benchmark/benchmark.h>

#include "bench/monotonic_clock.h"
#include "flow/pacing.h"
#include "flow/play_loop.h"

namespace {

void EfficientFramePeriod(benchmark::State& state) {
    pacingMode = PACING_EFFICIENT;
    StopFrameSchedule();
    std::int64_t first = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::uint32_t start = StartPacedFrame(FRAME_MS);
        if (frames == 0) {
            first = NowNs();
        }
        WaitForFrameEnd(start, FRAME_MS);
        ++frames;
    }
    const double meanMs = static_cast<double>(NowNs() - first) / 1e6 / static_cast<double>(frames);
    state.counters["mean_period_ms"] = meanMs;
    state.counters["drift_us"] = (meanMs - FRAME_MS) * 1000.0;
    pacingMode = PACING_EXACT;
}

}  // namespace

BENCHMARK(EfficientFramePeriod)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
