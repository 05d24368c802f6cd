// Replaying the C library's random generator: a test takes the values rand()
// will give after srand(seed), lets the code under test draw, and then finds
// out how many values it used.
#pragma once

#include <vector>

// The first `count` rand() values after srand(seed); the generator is seeded
// again afterwards, so the code under test meets these same values.
std::vector<int> RandFrom(unsigned seed, int count = 1000);

// How many of `values` were drawn since RandFrom: found by where the next two
// rand() values stand in the sequence; -1 when they are not in it.
int DrawsSince(const std::vector<int>& values);
