// The art of the picture generator: every picture the game loads, and the
// desktop icon, drawn by code around the renderer's layout.
#pragma once

#include "tools/picture_raster.h"

// The four element kinds, in the order of the game's element numbers.
enum ElementKind : int {
    ELEMENT_FIRE = 0,
    ELEMENT_WATER = 1,
    ELEMENT_EARTH = 2,
    ELEMENT_AIR = 3,
};
constexpr int ELEMENT_KINDS = 4;

// The play background: status strip, column lanes, pillars between them.
Image BackgroundPicture();

// One half of a pair, also the carried element.
Image ElementPicture(int kind);

// The clasp drawn over the seam between the two halves of a pair.
Image ShieldPicture();

// The cursor in either blink phase: two brackets with arrows framing the cell.
Image CursorPicture(int phase);

// The banner that builds up during the dissolve.
Image GameOverPicture();

// The title screen.
Image SplashPicture();

// The menu panel for one selected entry, over its part of the title screen.
Image OptionPicture(const Image& splash, int selected);

// The font grid, glyphs of codes 32 to 126.
Image FontPicture();

// The desktop icon, 64x64 with transparent corners.
Image IconPicture();
