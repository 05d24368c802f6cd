// The benchmarks' one clock: CLOCK_MONOTONIC, never set back. Header-only, so
// that the preloaded probes need no library for it.
#pragma once

#include <time.h>

#include <cstdint>

inline std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double NowMs() {
    return static_cast<double>(NowNs()) / 1e6;
}
