/*
 * Builds zeroed SDL events and fills in the fields that describe a press, a release or a quit.
 * Each release starts from the matching press and changes only type and state.
 */
#include "harness/sdl_events.h"

SDL_Event ButtonPress(int button) {
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.type = SDL_JOYBUTTONDOWN;
    event.jbutton.which = 0;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = SDL_PRESSED;
    return event;
}

SDL_Event ButtonRelease(int button) {
    SDL_Event event = ButtonPress(button);
    event.type = event.jbutton.type = SDL_JOYBUTTONUP;
    event.jbutton.state = SDL_RELEASED;
    return event;
}

SDL_Event KeyPress(SDLKey key, SDLMod mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event KeyRelease(SDLKey key) {
    // Relies on KeyPress's default modifier, so a release always carries KMOD_NONE.
    SDL_Event event = KeyPress(key);
    event.type = event.key.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

SDL_Event QuitEvent() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

void Push(const SDL_Event& event) {
    // SDL_PushEvent takes a non-const pointer, hence the local copy.
    SDL_Event copy = event;
    SDL_PushEvent(&copy);
}
