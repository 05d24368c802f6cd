#include "presentation/full_screen.h"

#include <SDL.h>

#include "presentation/pictures.h"

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

namespace {

#ifndef __EMSCRIPTEN__

// The compatibility layer draws the screen through an SDL 2 renderer, which
// stretches it over the display by whatever fraction fits: at 1920x1080 that
// is 4.5, some game pixels four display pixels wide and some five. Its
// renderer can keep to whole steps instead, but SDL 1.2 has no word for that
// and the layer no setting: so the SDL 2 window that the layer exports is
// asked for its renderer, through the SDL 2 that the layer loaded, which is
// only looked up here, never loaded. With the classic SDL 1.2, or anything
// else that lacks one of them, the scaling stays as the library makes it.
#if defined(_WIN32)
constexpr const char* SDL12_LIBRARY = "SDL.dll";
constexpr const char* SDL2_LIBRARY = "SDL2.dll";

// The function of a library this process has loaded; nothing is loaded here.
void* LoadedFunction(const char* library, const char* function) {
    const HMODULE loaded = GetModuleHandleA(library);
    return loaded != nullptr ? reinterpret_cast<void*>(GetProcAddress(loaded, function)) : nullptr;
}
#else
constexpr const char* SDL2_LIBRARY = "libSDL2-2.0.so.0";

void* LoadedFunction(const char* library, const char* function) {
    if (library == nullptr) {
        return dlsym(RTLD_DEFAULT, function);
    }
    // RTLD_NOLOAD only takes a reference, which dlclose gives back.
    void* const loaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (loaded == nullptr) {
        return nullptr;
    }
    void* const found = dlsym(loaded, function);
    dlclose(loaded);
    return found;
}
constexpr const char* SDL12_LIBRARY = nullptr;  // any loaded object
#endif

using WindowFunction = void* (*)();
using RendererFunction = void* (*)(void* window);
using IntegerScaleFunction = int (*)(void* renderer, int wholeSteps);

void ScaleInWholeSteps(bool wholeSteps) {
    const auto layerWindow =
        reinterpret_cast<WindowFunction>(LoadedFunction(SDL12_LIBRARY, "SDL12COMPAT_GetWindow"));
    void* const window = layerWindow != nullptr ? layerWindow() : nullptr;
    if (window == nullptr) {
        return;
    }
    const auto windowRenderer =
        reinterpret_cast<RendererFunction>(LoadedFunction(SDL2_LIBRARY, "SDL_GetRenderer"));
    const auto integerScale = reinterpret_cast<IntegerScaleFunction>(
        LoadedFunction(SDL2_LIBRARY, "SDL_RenderSetIntegerScale"));
    void* const renderer = windowRenderer != nullptr ? windowRenderer(window) : nullptr;
    if (renderer != nullptr && integerScale != nullptr) {
        integerScale(renderer, wholeSteps ? 1 : 0);
    }
}

#endif

}  // namespace

void ToggleFullScreen() {
#ifndef __EMSCRIPTEN__
    if (pictures.screen == nullptr || SDL_WM_ToggleFullScreen(pictures.screen) != 1) {
        return;
    }
    // In a window the layer's own scaling (SDL12COMPAT_WINDOW_SCALING) is
    // left as the player chose it, whole or not.
    ScaleInWholeSteps((pictures.screen->flags & SDL_FULLSCREEN) != 0);
#endif
}
