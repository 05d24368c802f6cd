// talven_launch PROGRAM [ARGUMENTS...]: reads the monotonic clock, puts it in
// TALVEN_LAUNCH_NS and replaces itself with PROGRAM, so that a preloaded
// talven_first_frame can tell how long the program took from its exec to its
// first frame.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    setenv("TALVEN_LAUNCH_NS", std::to_string(ns).c_str(), 1);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
