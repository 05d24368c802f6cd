// The frame loop in which a game is played.
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr std::uint32_t FRAME_MS = 60;
constexpr int WARNING_COUNTDOWN = 8;

// Whether the player asked in this frame to leave the game, and the record's
// playing flag as it stood at the request, before the frame's move and scroll:
// what the run returns when it ends (1: a game in progress, to be saved).
struct LeaveRequest {
    bool requested;
    std::uint8_t playing;
};

// The record's part of a frame: buttons, the end request, at most one move,
// the warning, the countdown and the scroll. The frame's sound requests are
// still in the record afterwards.
LeaveRequest UpdatePlayFrame(GameRecord& record);

// One whole frame of play: the update, a desktop's full-screen request,
// drawing, sounds and the pacing wait. Returns what UpdatePlayFrame returned.
LeaveRequest RunPlayFrame(GameRecord& record);

// Plays frames until the player asks to leave; returns the playing flag as it
// stood at the request (1: a game was in progress and wants saving).
std::uint8_t RunPlayLoop(GameRecord& record);
