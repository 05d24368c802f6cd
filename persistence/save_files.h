// The two save files in the working directory: "hiscore.tvn" (best score and a
// check word) and "autosave.tvn" (the record's 64-byte image).
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr const char* HISCORE_FILE = "hiscore.tvn";
constexpr const char* AUTOSAVE_FILE = "autosave.tvn";

// Added to the best score (mod 2^32) to make the check word.
constexpr std::uint32_t SCORE_CHECK_ADDEND = 0x5A3C96E1u;

void LoadBestScore(GameRecord& record);
// Writes the record's best unless the file holds a higher one (another copy
// of the game in the same folder may have saved it meanwhile).
void SaveBestScore(const GameRecord& record);

// False, with the record untouched, when there is no usable autosave: the file
// cannot be opened, is shorter than a record, or holds an image that is no
// plausible record (one this program could not have written).
bool LoadAutosave(GameRecord& record);
void SaveAutosave(const GameRecord& record);
