// talven_tick_steps [SECONDS]: watches SDL_GetTicks for a few seconds (3 by
// default) and prints every millisecond tick whose length on CLOCK_MONOTONIC
// lies outside 0.8-1.2 ms, with a count of such ticks per second. A tick that
// lasts 2 ms holds the counter back by one until a short tick catches up; a
// wait that sleeps its rest in one go and then checks the counter again needs
// a second sleep when the long tick falls inside it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "bench/monotonic_clock.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    Uint32 last = SDL_GetTicks();
    double changedAt = NowMs();
    int odd = 0, steps = 0;
    while (last < seconds * 1000) {
        const Uint32 now = SDL_GetTicks();
        if (now == last) {
            continue;
        }
        const double at = NowMs();
        const double length = at - changedAt;
        ++steps;
        // The first step is only partly seen.
        if (steps > 1 && (length < 0.8 || length > 1.2 || now - last != 1)) {
            std::printf("tick %u lasted %.3f ms (next reading %u)\n", last, length, now);
            ++odd;
        }
        last = now;
        changedAt = at;
    }
    std::printf("%d ticks of %d outside 0.8-1.2 ms: %.2f a second\n", odd, steps - 1,
                odd / seconds);
    SDL_Quit();
    return 0;
}
