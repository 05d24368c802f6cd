#include "flow/start_seed.h"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "persistence/file_calls.h"

namespace {

// A 32-bit finaliser (the one of MurmurHash3): every input bit reaches every
// output bit, so close readings give unrelated seeds.
std::uint32_t Scramble(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x85ebca6bu;
    value ^= value >> 13;
    value *= 0xc2b2ae35u;
    value ^= value >> 16;
    return value;
}

// Used only when the entropy source is missing: the nanoseconds differ from one
// start to the next, and the process id between two started at once.
std::uint32_t ClockAndProcessMix() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto nanoseconds = static_cast<std::uint32_t>(now.tv_nsec);
    const auto seconds = static_cast<std::uint32_t>(now.tv_sec);
    const auto process = static_cast<std::uint32_t>(getpid());
    return Scramble(nanoseconds ^ Scramble(seconds ^ Scramble(process)));
}

}  // namespace

bool RandomSeedWanted() {
    const char* setting = std::getenv("TALVEN_SEED");
    return setting != nullptr && std::strcmp(setting, "random") == 0;
}

std::uint32_t DrawEntropy() {
    std::uint32_t entropy = 0;
    if (DrawSystemRandom(&entropy, sizeof entropy)) {
        return entropy;
    }
    return ClockAndProcessMix();
}

unsigned StartSeed(std::uint32_t ticks) {
    if (!RandomSeedWanted()) {
        return ticks;
    }
    return ticks ^ DrawEntropy();
}
