// What full screen looks like from inside the program: the screen surface's
// flag, and whether the SDL 2 renderer under the SDL 1.2 compatibility layer
// keeps to whole steps. Looked up the way the game looks them up, never loaded.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include "presentation/pictures.h"

// True when the screen surface says it is shown full screen.
inline bool ShownFullScreen() {
    return pictures.screen != nullptr && (pictures.screen->flags & SDL_FULLSCREEN) != 0;
}

// SDL 1.2 here is the compatibility layer on SDL 2: the headless dummy video
// driver then switches full screen too (the classic SDL 1.2's does not).
inline bool OnTheCompatibilityLayer() {
    return dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow") != nullptr;
}

// 1 when the renderer keeps to whole steps, 0 when it does not, -1 when there
// is no such renderer to ask.
inline int WholeStepsState() {
    using WindowFunction = void* (*)();
    using RendererFunction = void* (*)(void*);
    using IntegerScaleFunction = int (*)(void*);
    const auto layerWindow =
        reinterpret_cast<WindowFunction>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void* const window = layerWindow != nullptr ? layerWindow() : nullptr;
    void* const sdl2 =
        window != nullptr ? dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
    if (sdl2 == nullptr) {
        return -1;
    }
    const auto windowRenderer = reinterpret_cast<RendererFunction>(dlsym(sdl2, "SDL_GetRenderer"));
    const auto integerScale =
        reinterpret_cast<IntegerScaleFunction>(dlsym(sdl2, "SDL_RenderGetIntegerScale"));
    void* const renderer = windowRenderer != nullptr ? windowRenderer(window) : nullptr;
    const int state =
        (renderer != nullptr && integerScale != nullptr) ? integerScale(renderer) : -1;
    dlclose(sdl2);
    return state;
}
