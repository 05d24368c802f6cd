/*
 * Converts records and best scores to file bytes and back through the game's own image functions.
 */
#include "harness/record_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/little_endian.h"
#include "persistence/save_files.h"

std::string ImageBytes(const GameRecord& record) {
    const RecordImage image = ImageOfRecord(record);
    return std::string(image.begin(), image.end());
}

GameRecord RecordOfBytes(const std::string& bytes) {
    // Starts zeroed, so short input leaves zeros behind it; input longer than the image is cut.
    RecordImage image{};
    std::memcpy(image.data(), bytes.data(), std::min(bytes.size(), image.size()));
    return RecordFromImage(image);
}

std::string HiscoreBytes(std::int32_t best) {
    // Unsigned, so that adding the addend wraps round instead of overflowing.
    const auto value = static_cast<std::uint32_t>(best);
    return HiscoreBytes(value, value + SCORE_CHECK_ADDEND);
}

std::string HiscoreBytes(std::uint32_t best, std::uint32_t check) {
    std::uint8_t bytes[8];
    WriteLittleEndian(bytes, best, 4);
    WriteLittleEndian(bytes + 4, check, 4);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string RecordHex(const GameRecord& record) {
    std::string text;
    for (const std::uint8_t byte : ImageOfRecord(record)) {
        // Room for a space, two digits and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", text.empty() ? "" : " ", byte);
        text += hex;
    }
    return text;
}
