// The watch of the X display, each case in a process of its own (a death
// test): Xlib's handlers and SIGPIPE's disposition belong to the whole
// process and are not put back. The desktop build links Xlib through SDL, so
// the watch without an Xlib (the handheld) cannot be tried here.
#include "flow/display_watch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using IoErrorHandler = int (*)(void* display);
using ErrorHandler = int (*)(void* display, void* error);

void SayLost() {
    std::fputs("the display was lost\n", stderr);
}

// In a child: ends it with status 2 and the reason when a step does not hold.
void Require(bool holds, const char* step) {
    if (!holds) {
        std::fprintf(stderr, "%s did not hold\n", step);
        _exit(2);
    }
}

void* LoadXlib() {
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    Require(xlib != nullptr, "loading libX11.so.6");
    return xlib;
}

bool BrokenPipesIgnored() {
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

TEST(DisplayWatch, ALostConnectionCallsTheHandlerAndEndsWithXlibsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* xlib = LoadXlib();
            signal(SIGPIPE, SIG_DFL);
            Require(WatchDisplay(SayLost), "WatchDisplay with Xlib loaded");
            Require(BrokenPipesIgnored(), "SIGPIPE ignored while watching");
            // Putting Xlib's default back hands out the handler installed.
            const auto setHandler = reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(
                dlsym(xlib, "XSetIOErrorHandler"));
            const IoErrorHandler installed = setHandler(nullptr);
            Require(installed != nullptr, "an I/O error handler installed");
            installed(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(DISPLAY_LOST_STATUS), "the display was lost");
}

TEST(DisplayWatch, AProtocolErrorEndsTheGameTheSameWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* xlib = LoadXlib();
            Require(WatchDisplay(SayLost), "WatchDisplay with Xlib loaded");
            const auto setHandler =
                reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(xlib, "XSetErrorHandler"));
            const ErrorHandler installed = setHandler(nullptr);
            Require(installed != nullptr, "a protocol error handler installed");
            installed(nullptr, nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(DISPLAY_LOST_STATUS), "the display was lost");
}

TEST(DisplayWatch, BrokenPipesGoBackAsTheGameWasStartedWithThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Started with SIGPIPE at its default: ignored while watching, then back.
    EXPECT_EXIT(
        {
            LoadXlib();
            signal(SIGPIPE, SIG_DFL);
            Require(WatchDisplay(SayLost), "WatchDisplay with Xlib loaded");
            RestoreBrokenPipes();
            Require(!BrokenPipesIgnored(), "SIGPIPE back at its default");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // Started with SIGPIPE ignored (by a launcher, say): it stays ignored.
    EXPECT_EXIT(
        {
            LoadXlib();
            signal(SIGPIPE, SIG_IGN);
            Require(WatchDisplay(SayLost), "WatchDisplay with Xlib loaded");
            RestoreBrokenPipes();
            Require(BrokenPipesIgnored(), "SIGPIPE still ignored");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
