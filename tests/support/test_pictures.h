// Made-up pictures for the presentation tests, written into data/ of the
// current (scratch) directory where StartVideo looks for them. Flat colours
// tell the pictures apart on the screen; every 8x10 cell of the font has its
// own colour, so a glyph on the screen names its cell; every pixel of the
// game-over picture encodes its own position, so a piece on the screen tells
// where it was taken from. Plus readers and an expected-screen canvas to
// compare the 16-bit screen with.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "harness/picture_slots.h"
#include "harness/scratch_dir.h"

struct Rgb {
    Uint8 r, g, b;
    bool operator==(const Rgb&) const = default;
};

// All exact on the RGB565 grid; blue below 0x40 keeps them apart from the font
// and game-over colours.
inline constexpr Rgb BACKGROUND_COLOUR{0x20, 0x40, 0x08};
inline constexpr std::array<Rgb, 4> ELEMENT_COLOURS{
    {{0xF8, 0x00, 0x10}, {0x00, 0xFC, 0x10}, {0xF8, 0xFC, 0x18}, {0x80, 0x20, 0x18}}};
inline constexpr Rgb SHIELD_COLOUR{0xC0, 0xC0, 0x20};
inline constexpr std::array<Rgb, 2> CURSOR_COLOURS{{{0x00, 0x80, 0x28}, {0x80, 0x00, 0x28}}};
inline constexpr Rgb SPLASH_COLOUR{0x40, 0x40, 0x30};
inline constexpr std::array<Rgb, 3> OPTION_COLOURS{
    {{0xF8, 0x80, 0x38}, {0x80, 0xF8, 0x38}, {0x08, 0x08, 0x38}}};
inline constexpr Rgb BLACK{0, 0, 0};
// Painted by tests to see what a draw left untouched; no picture has it.
inline constexpr Rgb MARKER_COLOUR{0xA0, 0x60, 0x00};

// Font cell number glyph (14 cells per row, row by row); up to 511.
Rgb GlyphColour(int glyph);
// Pixel (x, y) of the game-over picture; x below 512, y below 32.
Rgb GameOverColour(int x, int y);

enum class Fill { Flat, Glyphs, Positions };

enum class FileKind {
    Bitmap,        // a good BMP
    Missing,       // no file at all
    Garbage,       // bytes that are no BMP
    Truncated,     // the first bytes of a good BMP
    Unconvertible  // loads, but SDL_DisplayFormat cannot copy it (see .cpp)
};

// The kind by its name, for the names of GoogleTest's cases.
const char* FileKindName(FileKind kind);
void PrintTo(FileKind kind, std::ostream* out);

struct PictureRecipe {
    const char* name;  // file data/<name>.bmp
    int width;
    int height;
    Fill fill;
    Rgb colour;  // for Fill::Flat
    FileKind file = FileKind::Bitmap;
};

// Wide enough that the 16-bit copy's pitch (2 bytes a pixel) no longer fits
// SDL 1.2's 16-bit pitch field, while the 8-bit picture's own still does.
constexpr int UNCONVERTIBLE_WIDTH = 40000;

// Colour of pixel (x, y) of a picture as written.
Rgb ColourAt(const PictureRecipe& recipe, int x, int y);

// Sizes of the game's art: background 320x240, elements 24x28, shield 8x28,
// cursors 48x28, game over 170x30, splash 320x240, options 100x60, font 112x70.
std::vector<PictureRecipe> StandardPictures();
void WritePictures(const std::vector<PictureRecipe>& recipes);

// A surface's (16- or 32-bit) pixel value at (x, y); the screen's; and a
// colour as the screen stores it.
Uint32 PixelOf(const SDL_Surface* surface, int x, int y);
Uint32 ScreenPixel(int x, int y);
Uint32 OnScreen(Rgb colour);
void FillScreen(Rgb colour);

// What the screen should show, drawn by a test in plain rectangles.
class Canvas {
public:
    explicit Canvas(Rgb colour);
    // Both clip at the screen's edges; Copy also at the picture's.
    void Fill(int x, int y, int w, int h, Rgb colour);
    void Copy(const PictureRecipe& picture, int sx, int sy, int w, int h, int x, int y);
    Rgb At(int x, int y) const;

private:
    std::vector<Rgb> pixels_;
};

// The whole screen against the canvas; on failure names the first few pixels.
::testing::AssertionResult ScreenIs(const Canvas& expected);
// Every pixel of a rectangle (inside the screen) has the colour.
::testing::AssertionResult RectIs(int x, int y, int w, int h, Rgb colour);

// A scratch directory for data/, and the presentation reset after each test.
class PictureTest : public ::testing::Test {
protected:
    void TearDown() override { ResetPresentation(); }
    // Writes the pictures and starts video with them.
    static bool Start(const std::vector<PictureRecipe>& recipes = StandardPictures());

    ScratchDir scratch;
};
