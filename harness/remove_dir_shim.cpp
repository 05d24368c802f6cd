// Preloaded into the real game binary by the hostile working directory tests:
// at the frame given by TALVEN_REMOVE_DIR_AT_FLIP (the Nth call of SDL_Flip,
// menu and play frames alike) the working directory and everything in it is
// removed, so that every later load and save meets a directory that is gone.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

using FlipFunction = int (*)(SDL_Surface*);
long flips = 0;

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen) {
    static const auto real = reinterpret_cast<FlipFunction>(dlsym(RTLD_NEXT, "SDL_Flip"));
    static const long removeAt = [] {
        const char* text = std::getenv("TALVEN_REMOVE_DIR_AT_FLIP");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
    }();
    if (++flips == removeAt) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::current_path(ignored), ignored);
    }
    return real(screen);
}
