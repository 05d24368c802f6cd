// The frame loop in which a game is played.
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr std::uint32_t FRAME_MS = 60;
constexpr int WARNING_COUNTDOWN = 8;

// The record's part of a frame: buttons, the end request, at most one move,
// the warning, the countdown and the scroll. Returns true when the player asked
// to leave; result then holds the playing flag as it stood at that moment. The
// frame's sound requests are still in the record afterwards.
bool UpdatePlayFrame(GameRecord& record, std::uint8_t& result);

// One whole frame of play: the update, drawing, sounds and the pacing wait.
// Returns what UpdatePlayFrame returned.
bool RunPlayFrame(GameRecord& record, std::uint8_t& result);

// Plays frames until the player asks to leave; returns the playing flag as it
// stood at the request (1: a game was in progress and wants saving).
std::uint8_t RunPlayLoop(GameRecord& record);
