/*
 * Builds BMP files in memory as headers, palette and padded rows, and reads 24-bit ones back into
 * a Picture. The spoiled variants start from well-formed bytes and overwrite fields in place with
 * the same number of bytes, so everything behind those fields keeps its offset. Numbers go through
 * the little-endian helpers, whatever the byte order of the host.
 */
#include "harness/media_bytes.h"

#include <algorithm>
#include <cstring>

#include "model/little_endian.h"

namespace {

constexpr std::uint32_t FILE_HEADER_BYTES = 14;
constexpr std::uint32_t INFO_HEADER_BYTES = 40;
constexpr std::uint32_t PIXELS_PER_METRE = 2835;  // 72 dots per inch

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
    return ReadLittleEndian(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), width);
}

// Bytes in one row, rounded up to a multiple of four as BMP requires: 3 pixels at 24 bits are 72
// bits, (72 + 31) / 32 = 3 words, so 12 bytes.
std::uint32_t Stride(int width, int bits) {
    return (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
}

// Both headers of an uncompressed BMP, rows bottom-up.
std::string Headers(int width, int height, int bits, std::uint32_t paletteEntries) {
    // The pixels follow the palette, at four bytes an entry: offset 54 without one, 62 with 2
    // entries, 1078 with 256.
    const std::uint32_t offset = FILE_HEADER_BYTES + INFO_HEADER_BYTES + 4 * paletteEntries;
    const std::uint32_t imageSize = Stride(width, bits) * static_cast<std::uint32_t>(height);
    std::string bytes = "BM";
    AppendLittleEndian(bytes, offset + imageSize, 4);
    AppendLittleEndian(bytes, 0, 4);
    AppendLittleEndian(bytes, offset, 4);
    AppendLittleEndian(bytes, INFO_HEADER_BYTES, 4);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(width), 4);
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(height), 4);
    AppendLittleEndian(bytes, 1, 2);  // planes
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(bits), 2);
    AppendLittleEndian(bytes, 0, 4);  // no compression
    AppendLittleEndian(bytes, imageSize, 4);
    AppendLittleEndian(bytes, PIXELS_PER_METRE, 4);
    AppendLittleEndian(bytes, PIXELS_PER_METRE, 4);
    AppendLittleEndian(bytes, paletteEntries, 4);
    AppendLittleEndian(bytes, 0, 4);  // every palette entry matters
    return bytes;
}

// Stored as blue, green, red and a zero byte: Colour{1, 2, 3} becomes 0x010203, written 03 02 01
// 00.
void PutPaletteEntry(std::string& bytes, Colour c) {
    AppendLittleEndian(bytes, static_cast<std::uint32_t>(c.b | c.g << 8 | c.r << 16), 4);
}

// Palette index of a colour at 1, 4 or 8 bits a pixel, and the palettes.
int IndexOf(Colour c, int bits) {
    switch (bits) {
        case 1:
            // Weighted brightness, the weights adding up to 10: pure green gives 153 and becomes
            // white, pure red gives 76 and becomes black.
            return (c.r * 3 + c.g * 6 + c.b) / 10 >= 128 ? 1 : 0;
        case 4:
            // One bit each for red, green and blue, and a low bit taken from the sum modulo 256.
            // {200, 0, 0} gives 8 | 1 = 9, which PaletteEntry turns into {255, 0, 0}.
            return (c.r >= 128 ? 8 : 0) | (c.g >= 128 ? 4 : 0) | (c.b >= 128 ? 2 : 0) |
                   ((c.r + c.g + c.b) % 256 >= 128 ? 1 : 0);
        default:
            // Three bits of red, three of green, two of blue: {255, 128, 64} gives 224 + 16 + 1 =
            // 241.
            return (c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6;
    }
}

// The colour an index from IndexOf stands for; the bit layouts of the two must stay in step, or
// pictures come out in the wrong colours.
Colour PaletteEntry(int index, int bits) {
    switch (bits) {
        case 1:
            return index == 0 ? Colour{0, 0, 0} : Colour{255, 255, 255};
        case 4: {
            const std::uint8_t level = (index & 1) != 0 ? 255 : 160;
            return {static_cast<std::uint8_t>((index & 8) != 0 ? level : 0),
                    static_cast<std::uint8_t>((index & 4) != 0 ? level : 0),
                    static_cast<std::uint8_t>((index & 2) != 0 ? level : 0)};
        }
        default:
            // The factors stretch 0 to 7 up to 252 and 0 to 3 up to 255; index 241 comes back as
            // {252, 144, 85}.
            return {static_cast<std::uint8_t>((index >> 5) * 36),
                    static_cast<std::uint8_t>(((index >> 2) & 7) * 36),
                    static_cast<std::uint8_t>((index & 3) * 85)};
    }
}

// The row must be a full stride long and start zeroed, because pixels below 16 bits are ORed into
// bytes they may share.
void PutPixel(std::string& row, std::size_t x, Colour c, int bits) {
    const std::size_t bit = x * static_cast<std::size_t>(bits);
    if (bits == 32) {
        row[bit / 8] = static_cast<char>(c.b);
        row[bit / 8 + 1] = static_cast<char>(c.g);
        row[bit / 8 + 2] = static_cast<char>(c.r);
        row[bit / 8 + 3] = static_cast<char>(0x80);
    } else if (bits == 16) {
        // Five bits a channel with red on top: pure red is 0x7C00, stored as 00 7C.
        const int value = (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        row[bit / 8] = static_cast<char>(value & 0xFF);
        row[bit / 8 + 1] = static_cast<char>(value >> 8);
    } else {
        // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by
        // 0; at 8 bits the shift is always 0.
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<char>(row[bit / 8] | IndexOf(c, bits) << shift);
    }
}

}  // namespace

void AppendLittleEndian(std::string& bytes, std::uint32_t value, int width) {
    // Four bytes is the widest field, hence the limit on width.
    std::uint8_t field[4];
    WriteLittleEndian(field, value, width);
    bytes.append(reinterpret_cast<const char*>(field), static_cast<std::size_t>(width));
}

// Overwrites only and never grows the string, so at + width must lie within it.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    WriteLittleEndian(reinterpret_cast<std::uint8_t*>(bytes.data() + at), value, width);
}

ReadAt BytesReader(const std::string& bytes) {
    return [&bytes](std::uint64_t offset, std::uint8_t* into, std::size_t size) -> std::size_t {
        // Without this test the subtraction below would wrap for an offset past the end.
        if (offset >= bytes.size()) {
            return 0;
        }
        // A read across the end comes back short: 20 bytes wanted at offset 90 of 100 give 10.
        const std::size_t got = std::min<std::size_t>(size, bytes.size() - offset);
        std::memcpy(into, bytes.data() + offset, got);
        return got;
    };
}

std::optional<Picture> ReadBitmap24(const std::string& bytes) {
    // The size is tested first, so that the fields read from here on lie inside the two headers.
    if (bytes.size() < FILE_HEADER_BYTES + INFO_HEADER_BYTES || bytes.compare(0, 2, "BM") != 0 ||
        Little(bytes, 28, 2) != 24) {
        return std::nullopt;
    }
    Picture picture;
    const std::uint32_t offset = Little(bytes, 10, 4);
    picture.width = static_cast<int>(Little(bytes, 18, 4));
    picture.height = static_cast<int>(Little(bytes, 22, 4));
    const std::size_t stride = Stride(picture.width, 24);
    // The claimed rows must be present in full, padding included: a 2x2 picture needs 54 + 2 * 8 =
    // 70 bytes.
    if (offset + stride * static_cast<std::size_t>(picture.height) > bytes.size()) {
        return std::nullopt;
    }
    for (int y = 0; y < picture.height; ++y) {
        // The file holds the bottom row first, so the top row (y = 0) is the last one stored.
        const std::size_t row = offset + stride * static_cast<std::size_t>(picture.height - 1 - y);
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at = row + 3 * static_cast<std::size_t>(x);
            picture.pixels.push_back({static_cast<std::uint8_t>(bytes[at + 2]),
                                      static_cast<std::uint8_t>(bytes[at + 1]),
                                      static_cast<std::uint8_t>(bytes[at])});
        }
    }
    return picture;
}

std::string BitmapBytes(const Picture& picture, int bits) {
    // One entry for every possible index: 2, 16 or 256; deeper pixels carry their colour
    // themselves.
    const std::uint32_t paletteEntries = bits <= 8 ? 1u << bits : 0;
    std::string bytes = Headers(picture.width, picture.height, bits, paletteEntries);
    for (std::uint32_t i = 0; i < paletteEntries; ++i) {
        PutPaletteEntry(bytes, PaletteEntry(static_cast<int>(i), bits));
    }
    for (int y = picture.height - 1; y >= 0; --y) {
        // The zeros serve both as the padding and as the blank bits PutPixel needs.
        std::string row(Stride(picture.width, bits), '\0');
        for (int x = 0; x < picture.width; ++x) {
            PutPixel(row, static_cast<std::size_t>(x),
                     picture.pixels[static_cast<std::size_t>(y * picture.width + x)], bits);
        }
        bytes += row;
    }
    return bytes;
}

std::string PlainOneBitBitmap(int width, int height, Colour colour) {
    std::string bytes = Headers(width, height, 1, 2);
    // Must come first: the zero bytes appended below select entry 0 for every pixel.
    PutPaletteEntry(bytes, colour);
    PutPaletteEntry(bytes, Colour{0, 0, 0});
    bytes.append(Stride(width, 1) * static_cast<std::size_t>(height), '\0');
    return bytes;
}

std::string BitmapClaiming(std::uint32_t width, std::uint32_t height) {
    std::string bytes = BitmapBytes(Picture{1, 1, {{1, 2, 3}}}, 32);
    std::string claimed;
    AppendLittleEndian(claimed, width, 4);
    AppendLittleEndian(claimed, height, 4);
    // Width and height sit side by side at offsets 18 and 22; the image size and file size fields
    // still describe one pixel.
    bytes.replace(18, 8, claimed);
    return bytes;
}

std::optional<std::string> OverlongSound(const std::string& bytes) {
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos) {
        return std::nullopt;
    }
    std::string length;
    // Just under 2^31, so the length stays positive even when read as a signed number.
    AppendLittleEndian(length, 0x7FFFFFF0u, 4);
    std::string spoiled = bytes;
    spoiled.replace(data + 4, 4, length);
    // The contents begin 8 bytes after the tag, past the tag and the length; a sound with less
    // than 100 bytes of data keeps what it has.
    return spoiled.substr(0, data + 8 + 100);
}

std::string HeaderOnlyBitmap(std::uint32_t width, std::uint32_t height, int bits) {
    std::string bytes = BitmapBytes(Picture{1, 1, {{1, 2, 3}}}, bits);
    std::string claimed;
    AppendLittleEndian(claimed, width, 4);
    AppendLittleEndian(claimed, height, 4);
    bytes.replace(18, 8, claimed);
    // The field at 10 is the pixel offset, so the cut leaves the headers and the palette.
    return bytes.substr(0, Little(bytes, 10, 4));
}

std::optional<std::string> SoundAtOneHertz(const std::string& bytes) {
    const std::size_t format = bytes.find("fmt ");
    if (format == std::string::npos) {
        return std::nullopt;
    }
    std::string fields;
    AppendLittleEndian(fields, 1, 2);  // PCM
    AppendLittleEndian(fields, 1, 2);  // mono
    AppendLittleEndian(fields, 1, 4);  // samples a second
    AppendLittleEndian(fields, 1, 4);  // bytes a second
    AppendLittleEndian(fields, 1, 2);  // bytes a sample
    AppendLittleEndian(fields, 8, 2);  // bits a sample
    std::string spoiled = bytes;
    // The 16 bytes of fields start after the tag and the chunk's length, which stays as it was.
    spoiled.replace(format + 8, fields.size(), fields);
    return spoiled;
}
