/*
 * Writes picture files from recipes, has StartVideo load them, and compares the screen with an
 * expected image. ColourAt is the common source: WriteBitmap paints the files with it and
 * Canvas::Copy the expected image, so a change there moves both sides together. The screen
 * readers, FillScreen and the comparisons go through pictures.screen, so video must be started
 * first. Colours are compared as pixel values in the screen's own format, which gives both sides
 * the same rounding.
 */
#include "support/test_pictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "harness/media_bytes.h"
#include "presentation/pictures.h"
#include "presentation/renderer.h"
#include "presentation/screen_layout.h"
#include "presentation/sdl_start.h"

namespace {

namespace fs = std::filesystem;

std::string PathOf(const PictureRecipe& recipe) {
    return std::string("data/") + recipe.name + ".bmp";
}

std::string Hex(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

// The screen's pixel value as a colour, for failure messages.
Rgb ScreenRgb(Uint32 pixel) {
    Rgb colour{};
    // SDL widens short channels to the full range, so red written as 0xF8 can read back as 0xFF
    // from a 16-bit screen.
    SDL_GetRGB(pixel, pictures.screen->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

void WriteBitmap(const PictureRecipe& recipe) {
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, recipe.width, recipe.height, 32,
                                                0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (surface == nullptr) {
        ADD_FAILURE() << "cannot make " << recipe.name << ": " << SDL_GetError();
        return;
    }
    for (int y = 0; y < recipe.height; ++y) {
        // The pitch counts bytes and may include padding, so the row is found on a byte pointer
        // before the cast to 32-bit pixels.
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < recipe.width; ++x) {
            const Rgb colour = ColourAt(recipe, x, y);
            row[x] = SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
        }
    }
    if (SDL_SaveBMP(surface, PathOf(recipe).c_str()) != 0) {
        ADD_FAILURE() << "cannot write " << PathOf(recipe) << ": " << SDL_GetError();
    }
    SDL_FreeSurface(surface);
}

// SDL 1.2 cannot create a surface this wide, so the file is written without
// one. SDL loads such a 1-bit file into an 8-bit surface, one byte a pixel.
void WriteUnconvertible(const PictureRecipe& recipe) {
    const Rgb c = recipe.colour;
    WriteFileBytes(PathOf(recipe), PlainOneBitBitmap(recipe.width, recipe.height, {c.r, c.g, c.b}));
}

}  // namespace

Rgb GlyphColour(int glyph) {
    // The low five bits go to red and the next four to green: glyph 37 gives 5 << 3 and 1 << 4, so
    // #281040. From 512 on the colours would repeat.
    return {static_cast<Uint8>((glyph & 31) << 3), static_cast<Uint8>(((glyph >> 5) & 15) << 4),
            0x40};
}

Rgb GameOverColour(int x, int y) {
    // Red holds y, green the low six bits of x, blue the next three: (100, 5) gives #289088. The
    // 0x10 keeps blue at 0x80 or more, apart from the font's 0x40.
    return {static_cast<Uint8>((y & 31) << 3), static_cast<Uint8>((x & 63) << 2),
            static_cast<Uint8>((0x10 | ((x >> 6) & 7)) << 3)};
}

Rgb ColourAt(const PictureRecipe& recipe, int x, int y) {
    switch (recipe.fill) {
        case Fill::Glyphs:
            // The division must come before the multiplication to drop the remainder: with 8x10
            // cells, 14 to a row, pixel (17, 25) is in cell 2 * 14 + 2 = 30.
            return GlyphColour(y / FONT_GLYPH_HEIGHT * FONT_GLYPHS_PER_ROW + x / FONT_GLYPH_WIDTH);
        case Fill::Positions:
            return GameOverColour(x, y);
        case Fill::Flat:
            break;
    }
    return recipe.colour;
}

std::vector<PictureRecipe> StandardPictures() {
    // Kept in load order, because FileNames picks by index: FileNames(5, 8) gives the shield and
    // both cursors.
    return {
        {"background", 320, 240, Fill::Flat, BACKGROUND_COLOUR},
        {"element0", 24, 28, Fill::Flat, ELEMENT_COLOURS[0]},
        {"element1", 24, 28, Fill::Flat, ELEMENT_COLOURS[1]},
        {"element2", 24, 28, Fill::Flat, ELEMENT_COLOURS[2]},
        {"element3", 24, 28, Fill::Flat, ELEMENT_COLOURS[3]},
        {"shield", 8, 28, Fill::Flat, SHIELD_COLOUR},
        {"cursor0", 48, 28, Fill::Flat, CURSOR_COLOURS[0]},
        {"cursor1", 48, 28, Fill::Flat, CURSOR_COLOURS[1]},
        {"gameover", 170, 30, Fill::Positions, {}},
        {"splash", 320, 240, Fill::Flat, SPLASH_COLOUR},
        {"option0", 100, 60, Fill::Flat, OPTION_COLOURS[0]},
        {"option1", 100, 60, Fill::Flat, OPTION_COLOURS[1]},
        {"option2", 100, 60, Fill::Flat, OPTION_COLOURS[2]},
        {"font", 112, 70, Fill::Glyphs, {}},
    };
}

void WritePictures(const std::vector<PictureRecipe>& recipes) {
    fs::create_directories("data");
    for (const PictureRecipe& recipe : recipes) {
        std::error_code ignored;
        // Clears what an earlier call left, or a Missing picture would still be found. The error
        // code keeps a failed removal from throwing.
        fs::remove(PathOf(recipe), ignored);
        switch (recipe.file) {
            case FileKind::Bitmap:
                WriteBitmap(recipe);
                break;
            case FileKind::Missing:
                break;
            case FileKind::Garbage:
                WriteFileBytes(PathOf(recipe), "these bytes are no picture at all\n");
                break;
            case FileKind::Truncated: {
                WriteBitmap(recipe);
                const std::string whole = ReadFileBytes(PathOf(recipe));
                // At the standard sizes, half the file still holds the whole header, so the damage
                // lies in the pixel data, unlike Garbage.
                WriteFileBytes(PathOf(recipe), whole.substr(0, whole.size() / 2));
                break;
            }
            case FileKind::Unconvertible:
                WriteUnconvertible(recipe);
                break;
        }
    }
}

Uint32 PixelOf(const SDL_Surface* surface, int x, int y) {
    // Nothing checks the position: x and y must lie on the surface.
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch +
                      x * surface->format->BytesPerPixel;
    switch (surface->format->BytesPerPixel) {
        case 2:
            return *reinterpret_cast<const Uint16*>(at);
        case 4:
            return *reinterpret_cast<const Uint32*>(at);
        default:
            ADD_FAILURE() << "unexpected depth";
            return 0;
    }
}

Uint32 ScreenPixel(int x, int y) {
    return PixelOf(pictures.screen, x, y);
}

Uint32 OnScreen(Rgb colour) {
    return SDL_MapRGB(pictures.screen->format, colour.r, colour.g, colour.b);
}

void FillScreen(Rgb colour) {
    SDL_FillRect(pictures.screen, nullptr, OnScreen(colour));
}

Canvas::Canvas(Rgb colour) : pixels_(SCREEN_WIDTH * SCREEN_HEIGHT, colour) {}

void Canvas::Fill(int x, int y, int w, int h, Rgb colour) {
    // Only the overlap with the screen is painted: x = -5 with w = 10 fills columns 0 to 4. Later
    // calls paint over earlier ones.
    for (int row = std::max(y, 0); row < std::min(y + h, SCREEN_HEIGHT); ++row) {
        for (int column = std::max(x, 0); column < std::min(x + w, SCREEN_WIDTH); ++column) {
            pixels_[row * SCREEN_WIDTH + column] = colour;
        }
    }
}

void Canvas::Copy(const PictureRecipe& picture, int sx, int sy, int w, int h, int x, int y) {
    for (int dy = 0; dy < h; ++dy) {
        for (int dx = 0; dx < w; ++dx) {
            const int px = sx + dx, py = sy + dy;
            const int cx = x + dx, cy = y + dy;
            // Pixels outside are skipped, not shifted: with x = -3, screen column 0 shows picture
            // column sx + 3.
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height && cx >= 0 &&
                cy >= 0 && cx < SCREEN_WIDTH && cy < SCREEN_HEIGHT) {
                pixels_[cy * SCREEN_WIDTH + cx] = ColourAt(picture, px, py);
            }
        }
    }
}

Rgb Canvas::At(int x, int y) const {
    return pixels_[y * SCREEN_WIDTH + x];
}

namespace {

// Compares a region pixel by pixel against expected(x, y).
template <typename Expected>
::testing::AssertionResult Compare(int x0, int y0, int w, int h, Expected expected) {
    int wrong = 0;
    std::string first;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const Rgb want = expected(x, y);
            const Uint32 pixel = ScreenPixel(x, y);
            if (pixel != OnScreen(want)) {
                // Every mismatch is counted, but only the first four are described, to keep the
                // message short.
                if (++wrong <= 4) {
                    first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                             Hex(ScreenRgb(pixel)) + " not " + Hex(want) + ";";
                }
            }
        }
    }
    if (wrong == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << wrong << " pixels differ, e.g." << first;
}

}  // namespace

::testing::AssertionResult ScreenIs(const Canvas& expected) {
    return Compare(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                   [&](int x, int y) { return expected.At(x, y); });
}

::testing::AssertionResult RectIs(int x, int y, int w, int h, Rgb colour) {
    // ScreenPixel has no bounds check, so a rectangle over the edge must fail here before it is
    // read. An empty one inside the screen passes.
    if (x < 0 || y < 0 || x + w > SCREEN_WIDTH || y + h > SCREEN_HEIGHT) {
        return ::testing::AssertionFailure() << "rectangle leaves the screen";
    }
    return Compare(x, y, w, h, [&](int, int) { return colour; });
}

bool PictureTest::Start(const std::vector<PictureRecipe>& recipes) {
    // The files must exist before StartVideo looks for them. A failed write is reported but does
    // not stop the start.
    WritePictures(recipes);
    return StartVideo();
}

const char* FileKindName(FileKind kind) {
    // Indexed by the enum's value, so the names must follow the order of FileKind, and a new kind
    // needs its entry here.
    constexpr const char* NAMES[] = {"Bitmap", "Missing", "Garbage", "Truncated", "Unconvertible"};
    return NAMES[static_cast<int>(kind)];
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FileKind's namespace.
void PrintTo(FileKind kind, std::ostream* out) {
    *out << FileKindName(kind);
}
