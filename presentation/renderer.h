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

void DrawFrame(const GameRecord& record);
void DrawMenu(std::int16_t selection);
void DrawText(std::int16_t x, std::int16_t y, const char* text);
