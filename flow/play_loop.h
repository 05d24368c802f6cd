// The frame loop in which a game is played.
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr std::uint32_t FRAME_MS = 60;
constexpr int WARNING_COUNTDOWN = 8;

// One frame of play. Returns true when the player asked to leave in it; result
// then holds the playing flag as it stood at that moment.
bool RunPlayFrame(GameRecord& record, std::uint8_t& result);

// Plays frames until the player asks to leave; returns the playing flag as it
// stood at the request (1: a game was in progress and wants saving).
std::uint8_t RunPlayLoop(GameRecord& record);
