// Little-endian numbers in byte buffers, on any host byte order: every
// multi-byte number in the game's files is stored this way.
#pragma once

#include <cstddef>
#include <cstdint>

// The `width` (1 to 4) bytes at `bytes`, lowest first.
constexpr std::uint32_t ReadLittleEndian(const std::uint8_t* bytes, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Stores the low `width` (1 to 4) bytes of `value` at `bytes`, lowest first.
constexpr void WriteLittleEndian(std::uint8_t* bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}
