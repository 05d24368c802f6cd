// Preloaded into the real game binary by the end-to-end tests: feeds scripted
// button presses into SDL's event stream. TALVEN_PRESSES holds "poll:button"
// pairs, e.g. "3:10,9:11": the press of button 10 arrives at the third time the
// game drains its event queue, the press of 11 at the ninth.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

using PollFunction = int (*)(SDL_Event*);

long pollRound = 0;
bool roundStarting = true;

// The button scheduled for this round, or -1.
int ScheduledButton(long round) {
    const char* script = std::getenv("TALVEN_PRESSES");
    while (script != nullptr && *script != '\0') {
        char* end = nullptr;
        const long at = std::strtol(script, &end, 10);
        if (end == script || *end != ':') {
            return -1;
        }
        const long button = std::strtol(end + 1, &end, 10);
        if (at == round) {
            return static_cast<int>(button);
        }
        script = (*end == ',') ? end + 1 : end;
    }
    return -1;
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    if (roundStarting) {
        roundStarting = false;
        ++pollRound;
        const int button = ScheduledButton(pollRound);
        if (button >= 0 && event != nullptr) {
            std::memset(event, 0, sizeof *event);
            event->type = SDL_JOYBUTTONDOWN;
            event->jbutton.type = SDL_JOYBUTTONDOWN;
            event->jbutton.button = static_cast<Uint8>(button);
            event->jbutton.state = SDL_PRESSED;
            return 1;
        }
    }
    const int got = real(event);
    if (got == 0) {
        roundStarting = true;
    }
    return got;
}
