// talven_floor play|menu [--no-sound]: the least a program can do to show the
// game's screen at the game's pace, for scripts/power.sh to measure beside the
// game. It starts SDL as the game does (the same subsystems, the same 320x240
// 16-bit screen, and the same audio device unless --no-sound), then:
//   play: drains the event queue, flips, and sleeps to an absolute deadline
//         60 ms after the last one;
//   menu: the same at 60 Hz, and repaints the screen when a button or key is
//         pressed, so that a press reaches the screen with the next flip.
// It draws nothing else and ends when SDL reports a quit (SIGTERM does that).
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/monotonic_clock.h"
#include "devices/sound.h"
#include "presentation/screen_layout.h"
#include "presentation/video_mode.h"

namespace {

constexpr std::int64_t PLAY_PERIOD_NS = 60'000'000;
constexpr std::int64_t MENU_PERIOD_NS = 1'000'000'000 / 60;

void SleepUntil(std::int64_t deadline) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadline / 1000000000);
    at.tv_nsec = static_cast<long>(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}

// Returns false when SDL reported a quit; sets `pressed` when a button or key went down.
bool DrainEvents(bool& pressed) {
    SDL_Event event;
    bool running = true;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            running = false;
        } else if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_KEYDOWN) {
            pressed = true;
        }
    }
    return running;
}

}  // namespace

int main(int argc, char** argv) {
    const bool play = argc >= 2 && std::strcmp(argv[1], "play") == 0;
    const bool menu = argc >= 2 && std::strcmp(argv[1], "menu") == 0;
    const bool sound = !(argc >= 3 && std::strcmp(argv[2], "--no-sound") == 0);
    if (!(play || menu) || argc > 3 || (argc == 3 && sound)) {
        std::fprintf(stderr, "usage: %s play|menu [--no-sound]\n", argv[0]);
        return 2;
    }
    const Uint32 subsystems =
        SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | (sound ? SDL_INIT_AUDIO : 0);
    if (SDL_Init(subsystems) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen =
        SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_DEPTH, SDL_ANYFORMAT);
    if (screen == nullptr) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("TALVEN floor", "");
    if (sound &&
        Mix_OpenAudio(MIXER_FREQUENCY, MIXER_FORMAT, MIXER_CHANNELS, MIXER_CHUNK_SIZE) < 0) {
        std::fprintf(stderr, "Mix_OpenAudio: %s\n", Mix_GetError());
        return 1;
    }
    if (SDL_NumJoysticks() > 0) {
        SDL_JoystickOpen(0);
    }

    const std::int64_t period = play ? PLAY_PERIOD_NS : MENU_PERIOD_NS;
    Uint32 colour = 0x1234;
    SDL_FillRect(screen, nullptr, colour);
    std::int64_t deadline = NowNs();
    for (;;) {
        bool pressed = false;
        if (!DrainEvents(pressed)) {
            break;
        }
        if (pressed) {
            colour ^= 0xFFFF;
            SDL_FillRect(screen, nullptr, colour);
        }
        SDL_Flip(screen);
        deadline += period;
        SleepUntil(deadline);
    }
    SDL_Quit();
    return 0;
}
