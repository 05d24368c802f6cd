// The scripted sessions that the reliability suites run the real binary
// through, and the records they start from.
#pragma once

#include "harness/game_binary.h"
#include "harness/record_bytes.h"
#include "model/game_record.h"

// The record images the sessions start from.
//
// A game whose first two frames take a pair on the right and are refused by
// the next one, whose second frame sounds the warning and whose ninth frame
// scrolls a pair it cannot take onto the player: every sound plays and the
// game ends with 50 points.
GameRecord EndingGame();
// A new game from a fixed seed, in progress for hundreds of frames, with a
// pair where a new game never has one.
GameRecord LongGame();

constexpr std::int32_t ENDING_SCORE = 50;

// Press scripts (poll:button) for the sessions.
//
// Resume, play EndingGame to its end and leave, quit: writes hiscore.tvn
// (50) in a writable directory, no autosave.
extern const char* const PLAY_TO_THE_END;
// Resume, play six frames and leave a game in progress (saved), quit.
extern const char* const LEAVE_A_GAME;
constexpr int LEAVE_A_GAME_FRAMES = 6;
// PLAY_TO_THE_END, then a new game, six frames, leave (saved), quit: writes
// both files in a writable directory.
extern const char* const BOTH_SAVES;
