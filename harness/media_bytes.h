// Pictures and sounds as file bytes, for cases that need files the game's own
// generators never write: BMPs at every depth, headers that lie about their
// size, sounds whose data runs past the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "persistence/data_file.h"

// The low `width` (1 to 4) bytes of `value`, lowest first: appended, or
// written over the bytes from `at` on.
void AppendLittleEndian(std::string& bytes, std::uint32_t value, int width);
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width);

// Reads from a file held in memory (which must outlive the reader), as the
// judges of picture and sound headers read a file.
ReadAt BytesReader(const std::string& bytes);

struct Colour {
    std::uint8_t r, g, b;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // top row first
};

// A 24-bit uncompressed BMP, as our generators write them; nothing for other
// files.
std::optional<Picture> ReadBitmap24(const std::string& bytes);

// The picture as an uncompressed BMP of 1, 4, 8, 16 (5-5-5) or 32 bits a
// pixel; below 16 bits through a palette of our own, and the 32-bit one with
// a half-transparent alpha byte.
std::string BitmapBytes(const Picture& picture, int bits);

// A 1-bit BMP of the given size whose every pixel is palette entry 0, the
// colour given, written without making the picture in memory first.
std::string PlainOneBitBitmap(int width, int height, Colour colour);

// A 1x1 32-bit BMP whose header claims the given size.
std::string BitmapClaiming(std::uint32_t width, std::uint32_t height);
// A BMP with no pixels at all whose header (and palette, below 16 bits)
// claims the given size: 54 bytes at 32 bits a pixel, 62 at 1 bit.
std::string HeaderOnlyBitmap(std::uint32_t width, std::uint32_t height, int bits);

// The sound with its data chunk claiming far more bytes than follow, cut 100
// bytes into the data; nothing when the bytes have no data chunk.
std::optional<std::string> OverlongSound(const std::string& bytes);

// The sound with its samples declared 8-bit mono at one sample a second,
// which a mixer would stretch 22,000-fold; nothing without a fmt chunk.
std::optional<std::string> SoundAtOneHertz(const std::string& bytes);
