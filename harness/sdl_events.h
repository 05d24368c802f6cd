// SDL events as a player's controls and the desktop produce them, for scripted
// sessions: in-process tests, fuzz targets, benchmarks and the preload shim.
#pragma once

#include <SDL.h>

SDL_Event ButtonPress(int button);
SDL_Event ButtonRelease(int button);
// A key press with the modifiers held at the time, e.g. KMOD_LALT.
SDL_Event KeyPress(SDLKey key, SDLMod mod = KMOD_NONE);
SDL_Event KeyRelease(SDLKey key);
SDL_Event QuitEvent();

// Pushes an event into SDL's queue right now.
void Push(const SDL_Event& event);
