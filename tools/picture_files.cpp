/*
 * Turns finished images into files in two separate ways. For BMP, each pixel passes through a
 * snapping step that picks a 5 or 6 bit level per channel, with a threshold that is fixed or
 * varies by position, and the result is written into a temporary SDL surface. For PNG, colours and
 * alpha are rounded to bytes in one packed buffer that libpng writes out. Both report failure by
 * returning false.
 */
#include "tools/picture_files.h"

#include <SDL.h>
#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Snaps a channel to a 5 or 6 bit level, expanded back to 8 bits the way a 565
// screen shows it. A threshold of 0.5 rounds; other thresholds dither.
std::uint8_t SnapChannel(double value, int bits, double threshold) {
    const int levels = (1 << bits) - 1;
    const double value8 = Clamp01(value) * 255.0;
    int level = 0;
    // Stops at the highest level not above the value; the tiny tolerance keeps rounding error from
    // dropping an exact level to the one below.
    while (level < levels && ExpandChannel(level + 1, bits) <= value8 + 1e-9) {
        ++level;
    }
    // The top level has no next one to measure a fraction against.
    if (level < levels) {
        const double fraction = (value8 - ExpandChannel(level, bits)) /
                                (ExpandChannel(level + 1, bits) - ExpandChannel(level, bits));
        if (fraction > threshold) {
            ++level;
        }
    }
    return static_cast<std::uint8_t>(ExpandChannel(level, bits));
}

constexpr std::array<int, 16> BAYER_4X4 = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

struct Pixel565 {
    std::uint8_t red, green, blue;
};

Pixel565 SnappedPixel(const Image& image, int x, int y) {
    // Thresholds run from 0.03125 to 0.96875, so an exact level never moves up. A flat area at
    // fraction 0.25 is raised where the table holds 0 to 3, 4 pixels in 16.
    const double threshold =
        image.dither ? (BAYER_4X4[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] + 0.5) / 16.0
                     : 0.5;
    const Colour c = PixelAt(image, x, y);
    return {SnapChannel(c.red, 5, threshold), SnapChannel(c.green, 6, threshold),
            SnapChannel(c.blue, 5, threshold)};
}

// A surface whose pixels lie in memory as blue, green, red: a BMP row's order.
SDL_Surface* MakeBgrSurface(int width, int height) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    // Masks apply to the pixel read as a number, so the same memory order needs opposite masks on
    // each byte order.
    constexpr Uint32 RED = 0x00FF0000, GREEN = 0x0000FF00, BLUE = 0x000000FF;
#else
    constexpr Uint32 RED = 0x000000FF, GREEN = 0x0000FF00, BLUE = 0x00FF0000;
#endif
    return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, RED, GREEN, BLUE, 0);
}

std::uint8_t ToByte(double value) {
    return static_cast<std::uint8_t>(Clamp01(value) * 255 + 0.5);
}

}  // namespace

bool SaveBmp(const Image& image, const std::string& path) {
    SDL_Surface* surface = MakeBgrSurface(image.width, image.height);
    if (surface == nullptr) {
        return false;
    }
    SDL_LockSurface(surface);
    for (int y = 0; y < image.height; ++y) {
        // Rows are stepped by pitch, since SDL may pad them beyond three bytes per pixel.
        auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < image.width; ++x) {
            const Pixel565 pixel = SnappedPixel(image, x, y);
            row[3 * x] = pixel.blue;
            row[3 * x + 1] = pixel.green;
            row[3 * x + 2] = pixel.red;
        }
    }
    SDL_UnlockSurface(surface);
    const bool saved = SDL_SaveBMP(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

bool SavePng(const Image& image, const std::string& path) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Colour c = image.pixels[i];
        rgba.insert(rgba.end(),
                    {ToByte(c.red), ToByte(c.green), ToByte(c.blue), ToByte(image.alpha[i])});
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng the rows are tightly packed, as the loop built them.
    return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}
