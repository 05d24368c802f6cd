// Draws every picture the player sees into the screen: play frames, the title
// menu, and text in the bitmap font.
#pragma once

#include <cstdint>

#include "model/game_record.h"
#include "presentation/screen_layout.h"

// Renderer state that lives for the whole run, outside the record.
struct RendererState {
    std::uint8_t lastPlaying;  // the record's playing flag at the end of the last DrawFrame
    std::uint8_t blinkPhase;   // which cursor picture is drawn
};
// At program start: the first play frame is drawn in board mode, whatever the
// record holds, with the first cursor picture.
constexpr RendererState RENDERER_START_STATE{1, 0};

extern RendererState rendererState;

// The status line's texts, as sprintf formats of the score or the best score.
constexpr char STATUS_SCORE_TEXT[] = "SCORE : %d";
constexpr char STATUS_BEST_TEXT[] = "BEST : %d";
constexpr char STATUS_GAME_OVER_TEXT[] = "GAME OVER, SCORE : %d";
constexpr char STATUS_NEW_BEST_TEXT[] = "CONGRATULATIONS : %d";

// In the last TREMBLE_COUNTDOWN frames before a scroll each row starts up to
// TREMBLE_REACH pixels either side of its place, drawn anew for every row.
constexpr int TREMBLE_COUNTDOWN = 8;
constexpr int TREMBLE_REACH = 1;

void DrawFrame(const GameRecord& record);
void DrawMenu(std::int16_t selection);
void DrawText(std::int16_t x, std::int16_t y, const char* text);
