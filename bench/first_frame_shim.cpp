// Preloaded into the real game binary by scripts/startup.sh. At the first
// SDL_Flip that returns it writes to stderr one line:
//   FIRST_FRAME exec_to_flip_ms=... exec_to_preload_ms=... maxrss_kb=...
// times counted from TALVEN_LAUNCH_NS (set by talven_launch just before its
// exec) to the end of that flip and to this library's constructor, and the
// peak resident size so far. With TALVEN_EXIT_AT_FIRST_FRAME=1 the process
// then ends at once.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/monotonic_clock.h"

namespace {

using FlipFunction = int (*)(SDL_Surface*);

long long loadedAt = NowNs();  // set while the library is initialised
bool reported = false;

double MsSinceLaunch(long long at) {
    const char* launch = std::getenv("TALVEN_LAUNCH_NS");
    if (launch == nullptr)
        return -1;
    return static_cast<double>(at - std::atoll(launch)) / 1e6;
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    static const auto real = reinterpret_cast<FlipFunction>(dlsym(RTLD_NEXT, "SDL_Flip"));
    const int status = real(screen);
    if (!reported) {
        reported = true;
        const long long flipped = NowNs();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr,
                     "FIRST_FRAME exec_to_flip_ms=%.3f exec_to_preload_ms=%.3f maxrss_kb=%ld\n",
                     MsSinceLaunch(flipped), MsSinceLaunch(loadedAt), usage.ru_maxrss);
        const char* exitNow = std::getenv("TALVEN_EXIT_AT_FIRST_FRAME");
        if (exitNow != nullptr && std::strcmp(exitNow, "1") == 0) {
            _exit(0);
        }
    }
    return status;
}
