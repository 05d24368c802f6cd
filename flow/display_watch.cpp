#include "flow/display_watch.h"

#if defined(__EMSCRIPTEN__)

// A page has no display connection to lose.
bool WatchDisplay(DisplayLostHandler) {
    return false;
}

void RestoreBrokenPipes() {}

#else

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

// Xlib's I/O error handler takes the Display; we never look at it.
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);
// Xlib's protocol error handler takes the Display and an XErrorEvent.
using ErrorHandler = int (*)(void* display, void* error);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler handler);

constexpr std::string_view XLIB_NAME = "libX11.so";

DisplayLostHandler displayLost = nullptr;
bool brokenPipesIgnored = false;

int OnIoError(void*) {
    displayLost();
    _exit(DISPLAY_LOST_STATUS);
}

// Xlib's default for a protocol error (a BadWindow when another client
// destroyed our window, say) prints it and calls exit(1): the game in progress
// would be lost. SDL sets handlers of its own around the requests it expects
// to fail and puts this one back afterwards, so what reaches it is fatal.
int OnProtocolError(void*, void*) {
    return OnIoError(nullptr);
}

// The path of the loaded Xlib, from the list of loaded objects: no file is
// opened and nothing is loaded that SDL did not load already.
int FindXlib(dl_phdr_info* info, std::size_t, void* found) {
    const char* name = info->dlpi_name;
    const char* slash = std::strrchr(name, '/');
    const std::string_view base = slash != nullptr ? slash + 1 : name;
    if (base.starts_with(XLIB_NAME)) {
        *static_cast<const char**>(found) = name;
        return 1;
    }
    return 0;
}

// Xlib writes to its socket without MSG_NOSIGNAL: once the server has closed
// the connection, a write raises SIGPIPE, which by default ends the game
// unsaved before Xlib could call the handler. Ignored, the write fails and
// the handler runs. A disposition the game was started with is kept.
void IgnoreBrokenPipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
        brokenPipesIgnored = true;
    }
}

}  // namespace

bool WatchDisplay(DisplayLostHandler onLost) {
    const char* xlibPath = nullptr;
    dl_iterate_phdr(FindXlib, &xlibPath);
    if (xlibPath == nullptr) {
        return false;
    }
    // RTLD_NOLOAD with the loaded object's own path only takes a reference.
    void* xlib = dlopen(xlibPath, RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return false;
    }
    const auto setHandler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    const auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (setHandler == nullptr || setErrorHandler == nullptr) {
        dlclose(xlib);
        return false;
    }
    displayLost = onLost;
    setHandler(OnIoError);
    setErrorHandler(OnProtocolError);
    IgnoreBrokenPipes();
    return true;
}

void RestoreBrokenPipes() {
    if (brokenPipesIgnored) {
        signal(SIGPIPE, SIG_DFL);
        brokenPipesIgnored = false;
    }
}

#endif
