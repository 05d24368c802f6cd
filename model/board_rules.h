// The rules of the game: every operation that changes a GameRecord. They keep
// no state of their own apart from the C library's random generator.
#pragma once

#include <cstdint>

#include "model/game_record.h"

constexpr int START_INTERVAL = 70;
constexpr int FAST_INTERVAL = 18;
constexpr int FAST_SCORE = 5000;
constexpr int PREPARED_ROWS = 3;

// One draw from rand(): 0 to n - 1. n must be at least 1.
std::int32_t RandomBelow(std::int32_t n);

void ResetPlayer(GameRecord& record);
Cell RandomPair(std::uint8_t kinds);
void FillRow(GameRecord& record, std::int16_t row);

// The take rule on one cell; 1 entered, 0 refused. Does not move the cursor.
int EnterCell(GameRecord& record, std::int16_t column, std::int16_t row);
int CanEnterCell(const GameRecord& record, std::int16_t column, std::int16_t row);

// One step of the player; 1 moved, 0 refused (the record is then unchanged).
int MoveUp(GameRecord& record);
int MoveDown(GameRecord& record);
int MoveLeft(GameRecord& record);
int MoveRight(GameRecord& record);

// Shifts the board down one row; 0 when the player was pushed off the board.
int ScrollStep(GameRecord& record);
void PrepareBoard(GameRecord& record, std::int16_t steps);
void NewGame(GameRecord& record);
void UpdateInterval(GameRecord& record);
