/*
 * Records a run of rand() values, rewinds the generator, and later finds its place by matching two
 * neighbouring draws.
 */
#include "harness/random_replay.h"

#include <cstdlib>

std::vector<int> RandFrom(unsigned seed, int count) {
    std::srand(seed);
    std::vector<int> values(count);
    for (int& value : values) {
        value = std::rand();
    }
    std::srand(seed);
    return values;
}

int DrawsSince(const std::vector<int>& values) {
    // These two draws also advance the generator.
    const int next = std::rand();
    const int after = std::rand();
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        if (values[i] == next && values[i + 1] == after) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
