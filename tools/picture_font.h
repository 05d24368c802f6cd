// The game's 8x10 bitmap font as the picture generator draws it: every glyph
// of the codes 32 to 126 as a pattern of 5 ink columns, text written with it,
// and glyphs scaled up three times for large lettering.
#pragma once

#include <optional>
#include <string_view>

#include "tools/picture_raster.h"

constexpr int FONT_FIRST_CODE = 32;
constexpr int FONT_GLYPH_COUNT = 95;  // codes 32 to 126
constexpr int FONT_INK_WIDTH = 5;

// Whether the glyph of ch has ink at (x, y) of its 8x10 cell; capitals use rows
// 1 to 7, descenders reach row 9.
bool IsGlyphPixel(char ch, int x, int y);

// Writes text on the game's 8 pixel steps, (x, y) the top left of the first
// cell. The ink shades from top to bottom over the capital rows; a shadow, if
// given, falls one pixel down and right.
void WriteText(Image& image, int x, int y, std::string_view text, Colour top, Colour bottom,
               std::optional<Colour> shadow);

// Pixels from the first ink column of text to the last.
int TextWidth(std::string_view text);

// The capital rows of a glyph scaled three times with the AdvMAME3x corner
// rules, which round the diagonals instead of leaving stairs.
Mask TripledGlyph(char ch);
