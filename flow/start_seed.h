// The seed rand() starts from. By default it is the tick count at start-up,
// which on a fast machine (and in a browser above all) is only a few
// milliseconds and so often the same. Launchers set TALVEN_SEED=random for
// players, which mixes fresh entropy from the system into that reading, so
// that every start deals a new board.
#pragma once

#include <cstdint>

// True when the environment holds TALVEN_SEED=random.
bool RandomSeedWanted();

// Four bytes from the system's entropy source (getentropy), or, should that
// fail, a mix of the wall clock's nanoseconds and the process id.
std::uint32_t DrawEntropy();

// The seed for a start-up tick reading of `ticks`: the reading itself, or with
// TALVEN_SEED=random the reading mixed with DrawEntropy().
unsigned StartSeed(std::uint32_t ticks);
