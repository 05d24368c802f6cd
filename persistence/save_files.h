// The two save files in the working directory: "hiscore.tvn" (best score and a
// check word) and "autosave.tvn" (the record's 64-byte image).
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr const char* HISCORE_FILE = "hiscore.tvn";
constexpr const char* AUTOSAVE_FILE = "autosave.tvn";
// Taken by the copies of the game in one folder while one replaces the
// best-score file or sweeps scratch files; there only while it is held.
constexpr const char* SAVE_LOCK_FILE = "talven.lock";

// Added to the best score (mod 2^32) to make the check word.
constexpr std::uint32_t SCORE_CHECK_ADDEND = 0x5A3C96E1u;

// Sets the record's best from the file (or 0); a best still waiting to be
// written (see SaveBestScore) counts when it is higher.
void LoadBestScore(GameRecord& record);
// Writes the record's best unless the file holds a higher one (another copy
// of the game in the same folder may have saved it meanwhile). Never waits
// for another copy: while one holds the lock, or when the write fails (a full
// disk, an I/O error, a file-size limit), the best stays pending and is
// written by the next save, by WritePendingBestScore or at exit. A file that
// cannot be read at all counts as a damaged one, which any best replaces.
void SaveBestScore(const GameRecord& record);
// Tries a pending best once more, without waiting; nothing when none.
void WritePendingBestScore();
// For the exit: tries a pending best for up to a second, then gives it up.
void FinishPendingBestScore();
bool HasPendingBestScore();

// False, with the record untouched, when there is no usable autosave: the file
// cannot be opened, is shorter than a record, or holds an image that is no
// plausible record (one this program could not have written).
bool LoadAutosave(GameRecord& record);
// Also removes scratch files that saves of earlier runs left behind.
void SaveAutosave(const GameRecord& record);
