// The screen and the fourteen pictures of the game, the table of their files,
// and the check of a picture file's header before it is loaded.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "persistence/data_file.h"

struct PictureSet {
    SDL_Surface* screen;
    SDL_Surface* splash;
    SDL_Surface* gameOver;
    std::array<SDL_Surface*, 3> option;
    SDL_Surface* background;
    std::array<SDL_Surface*, 4> element;
    SDL_Surface* shield;
    std::array<SDL_Surface*, 2> cursor;
    SDL_Surface* font;
};

// Held from start-up to exit; the renderer draws from it.
extern PictureSet pictures;

// A picture's file and the slot of the set it fills.
struct PictureFile {
    const char* path;
    SDL_Surface** slot;
};

// Every picture in the order StartVideo loads them; start-up stops at the
// first that fails to load.
constexpr int PICTURE_FILE_COUNT = 14;
extern const std::array<PictureFile, PICTURE_FILE_COUNT> PICTURE_FILES;

// Loads the pictures in that order, each converted once to the screen's
// format; false at the first that does not load, or when the background
// cannot be converted.
bool LoadPictures();

// The most pixels a picture may have: far more than the game could use (the
// screen has 76,800), as many as a picture of 1024 by 1024. SDL's loader
// allocates and clears what a header claims before it reads a pixel, so a
// picture claiming more is refused before loading; one of 4096 by 4096 at 32
// bits, even with holes for rows, took the game past 110 MB as it loaded.
constexpr std::int64_t LARGEST_PICTURE_PIXELS = 1024 * 1024;

// False when a BMP's header claims more than the file can hold: more pixels
// than LARGEST_PICTURE_PIXELS, or uncompressed rows that end beyond the end of
// the file. A header it cannot make out is left to SDL's loader,
// which refuses such files by itself without a large allocation.
bool PictureIsBelievable(const ReadAt& readAt, std::uint64_t fileSize);
