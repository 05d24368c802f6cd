// The generators' one random source: xorshift32 from a fixed seed, the same
// numbers on every machine and every run.
#pragma once

#include <cstdint>

struct XorShift {
    std::uint32_t state;  // never 0
};

inline std::uint32_t NextXorShift(XorShift& random) {
    random.state ^= random.state << 13;
    random.state ^= random.state >> 17;
    random.state ^= random.state << 5;
    return random.state;
}
