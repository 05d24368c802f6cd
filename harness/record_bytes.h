// The save files' bytes, built and read the way the game writes them, for
// cases that plant a save or read one back.
#pragma once

#include <cstdint>
#include <string>

#include "model/game_record.h"

// The record's 64-byte autosave image, and a record from such bytes (missing
// bytes count as zero).
std::string ImageBytes(const GameRecord& record);
GameRecord RecordOfBytes(const std::string& bytes);

// The best-score file for a best score, with its check word; and one with any
// check word, believed or not.
std::string HiscoreBytes(std::int32_t best);
std::string HiscoreBytes(std::uint32_t best, std::uint32_t check);

// The record's image as hex bytes separated by spaces, for failure messages.
std::string RecordHex(const GameRecord& record);
