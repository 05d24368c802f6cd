// talven_launch PROGRAM [ARGUMENTS...]: reads the monotonic clock, puts it in
// TALVEN_LAUNCH_NS and replaces itself with PROGRAM, so that a preloaded
// talven_first_frame can tell how long the program took from its exec to its
// first frame.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/monotonic_clock.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    setenv("TALVEN_LAUNCH_NS", std::to_string(NowNs()).c_str(), 1);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
