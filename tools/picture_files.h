// The picture generator's encoders: the game's pictures as BMP files, snapped
// to the colours of its 16-bit screen, and the desktop icon as a PNG file.
#pragma once

#include <string>

#include "tools/picture_raster.h"

// A 24-bit BMP written by SDL. Every colour is snapped to the RGB565 grid the
// game converts pictures to on loading, an image marked for dither with an
// ordered dither instead of banding. Alpha is ignored.
bool SaveBmp(const Image& image, const std::string& path);

// An 8-bit RGBA PNG written by libpng, colours and alpha rounded to 8 bits.
bool SavePng(const Image& image, const std::string& path);
