// Arbitrary bytes through DrawText. The first two bytes place the text (x from
// -512 to 508 in steps of 4, y from -256 to 254 in steps of 2), the rest,
// zero-terminated, is the text. The screen is painted with a marker colour
// first: no pixel outside the text's own box of 8x10 cells may change.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/screen_layout.h"

namespace {

constexpr Uint32 MARKER = 0x5A5A;

Uint16 PixelAt(int x, int y) {
    const auto* row =
        static_cast<const Uint8*>(pictures.screen->pixels) + y * pictures.screen->pitch;
    return reinterpret_cast<const Uint16*>(row)[x];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StartFuzzedGame(argc, argv);
    if (pictures.screen->format->BytesPerPixel != 2) {
        PropertyFailed("the screen is not 16-bit");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int x = static_cast<std::int8_t>(data[0]) * 4;
    const int y = static_cast<std::int8_t>(data[1]) * 2;
    std::vector<char> text(data + 2, data + size);
    text.push_back('\0');
    // The glyphs drawn are those before the first zero byte.
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }

    SDL_FillRect(pictures.screen, nullptr, MARKER);
    DrawText(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text.data());

    const long right = x + static_cast<long>(FONT_GLYPH_WIDTH) * static_cast<long>(length);
    const int bottom = y + FONT_GLYPH_HEIGHT;
    if (SDL_MUSTLOCK(pictures.screen)) {
        SDL_LockSurface(pictures.screen);
    }
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        for (int column = 0; column < SCREEN_WIDTH; ++column) {
            const bool inBox = column >= x && column < right && row >= y && row < bottom;
            if (!inBox && PixelAt(column, row) != MARKER) {
                PropertyFailed("DrawText drew outside its box");
            }
        }
    }
    if (SDL_MUSTLOCK(pictures.screen)) {
        SDL_UnlockSurface(pictures.screen);
    }
    return 0;
}
