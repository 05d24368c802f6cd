/*
 * Composes each picture by copying loaded pictures onto the one screen surface; showing it is left
 * to others. A play frame is either a full repaint of background, board and cursor, or one more
 * step of a dissolve that adds to the pixels already there, so the screen must keep its contents
 * between frames. The playing flag kept from the previous frame decides which, and the status text
 * goes on last, over either.
 */
#include "presentation/renderer.h"

#include <cstdio>

#include "model/board_rules.h"
#include "presentation/pictures.h"
#include "presentation/screen_layout.h"

RendererState rendererState = RENDERER_START_STATE;

namespace {

// The cursor changes picture in every frame whose countdown is a multiple of this.
constexpr int CURSOR_BLINK_FRAMES = 3;

// At most 300 * 25 = 7,500 of the 320 * 225 = 72,000 pixels below the status strip go black in one
// frame, so the old picture fades over many frames.
constexpr int DISSOLVE_SQUARES = 300;
constexpr int DISSOLVE_PIECES = 75;
constexpr int DISSOLVE_SIZE = 5;
constexpr int DISSOLVE_TOP = STATUS_STRIP_HEIGHT;

// Copies a whole picture to (x, y); an empty slot draws nothing.
void Place(SDL_Surface* picture, int x, int y) {
    if (picture == nullptr) {
        return;
    }
    // SDL ignores the width and height of a target rectangle and writes the clipped area back into
    // it, hence a fresh local one for each copy.
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, nullptr, pictures.screen, &at);
}

// Copies the part (sx, sy, w, h) of a picture to (x, y).
void PlacePart(SDL_Surface* picture, int sx, int sy, int w, int h, int x, int y) {
    if (picture == nullptr) {
        return;
    }
    SDL_Rect from{static_cast<Sint16>(sx), static_cast<Sint16>(sy), static_cast<Uint16>(w),
                  static_cast<Uint16>(h)};
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(picture, &from, pictures.screen, &at);
}

void DrawBoardRow(const GameRecord& record, int row) {
    const int y = BoardRowY(row);
    // One random number serves the whole row, so its pairs shift together: 8 + 1 - (0, 1 or 2)
    // starts the row at 9, 8 or 7.
    const int start = record.countdown <= TREMBLE_COUNTDOWN
                          ? BOARD_LEFT + TREMBLE_REACH - RandomBelow(2 * TREMBLE_REACH + 1)
                          : BOARD_LEFT;
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        const Cell cell = record.board[CellIndex(column, row)];
        if (cell == 0) {
            continue;
        }
        const int x = start + BOARD_COLUMN_SPACING * column;
        // The high four bits pick the left element, the low four the right, and each must be 0 to
        // 3. In column 2 of a steady row, 0x21 puts element 2 at x 136, element 1 at 160 and the
        // shield at 156, last so that it covers the seam.
        Place(pictures.element[cell >> 4], x, y);
        Place(pictures.element[cell & 0x0F], x + PAIR_SECOND_HALF_X, y);
        Place(pictures.shield, x + PAIR_SHIELD_X, y);
    }
}

void DrawBoard(const GameRecord& record) {
    Place(pictures.background, 0, 0);
    for (int row = 0; row < BOARD_ROWS; ++row) {
        DrawBoardRow(record, row);
    }
    if (record.countdown % CURSOR_BLINK_FRAMES == 0) {
        rendererState.blinkPhase ^= 1;
    }
    // Taken from the grid, not from a row's shifted start: the cursor stays still while the rows
    // tremble.
    const int x = BoardColumnX(record.cursorColumn);
    const int y = BoardRowY(record.cursorRow);
    Place(pictures.cursor[rendererState.blinkPhase], x, y);
    Place(pictures.element[record.carriedElement], x + CURSOR_CARRIED_X, y);
}

void DrawDissolve() {
    for (int i = 0; i < DISSOLVE_SQUARES; ++i) {
        const auto x = static_cast<Sint16>(RandomBelow(SCREEN_WIDTH));
        const auto y =
            static_cast<Sint16>(DISSOLVE_TOP + RandomBelow(SCREEN_HEIGHT - DISSOLVE_TOP));
        SDL_Rect square{x, y, DISSOLVE_SIZE, DISSOLVE_SIZE};
        SDL_FillRect(pictures.screen, &square, 0);
    }
    SDL_Surface* gameOver = pictures.gameOver;
    // Pieces need a picture of at least 6x6: the bounds below must stay positive.
    if (gameOver == nullptr || gameOver->w <= DISSOLVE_SIZE || gameOver->h <= DISSOLVE_SIZE) {
        return;
    }
    for (int i = 0; i < DISSOLVE_PIECES; ++i) {
        const int px = RandomBelow(gameOver->w - DISSOLVE_SIZE);
        const int py = RandomBelow(gameOver->h - DISSOLVE_SIZE);
        // The same offset is used in the picture and on the screen, so pieces from many frames
        // join into the whole picture.
        PlacePart(gameOver, px, py, DISSOLVE_SIZE, DISSOLVE_SIZE, GAME_OVER_X + px,
                  GAME_OVER_Y + py);
    }
}

void DrawStatus(const GameRecord& record) {
    char text[128];
    switch (record.message) {
        case MESSAGE_SCORE:
            std::sprintf(text, STATUS_SCORE_TEXT, record.score);
            DrawText(STATUS_TEXT_X, STATUS_TEXT_Y, text);
            std::sprintf(text, STATUS_BEST_TEXT, record.bestScore);
            DrawText(STATUS_BEST_X, STATUS_TEXT_Y, text);
            break;
        case MESSAGE_GAME_OVER:
            std::sprintf(text, STATUS_GAME_OVER_TEXT, record.score);
            DrawText(STATUS_TEXT_X, STATUS_TEXT_Y, text);
            break;
        case MESSAGE_NEW_BEST:
            std::sprintf(text, STATUS_NEW_BEST_TEXT, record.bestScore);
            DrawText(STATUS_TEXT_X, STATUS_TEXT_Y, text);
            break;
        default:
            break;
    }
}

}  // namespace

void DrawFrame(const GameRecord& record) {
    if (rendererState.lastPlaying == 1) {
        DrawBoard(record);
    } else {
        DrawDissolve();
    }
    DrawStatus(record);
    // Stored only after drawing: the frame in which the flag drops to 0 still shows the board, and
    // the dissolve begins with the next one.
    rendererState.lastPlaying = record.playing;
}

void DrawMenu(std::int16_t selection) {
    Place(pictures.splash, 0, 0);
    if (selection >= 0 && selection < static_cast<int>(pictures.option.size())) {
        Place(pictures.option[selection], MENU_OPTION_X, MENU_OPTION_Y);
    }
}

void DrawText(std::int16_t x, std::int16_t y, const char* text) {
    int penX = x;
    for (const char* c = text; *c != '\0'; ++c) {
        // 'A' (65) becomes glyph 33, column 5 of row 2, at (40, 20) in the font picture. Codes
        // below 32 wrap round instead of going negative: 10 becomes 234.
        const auto glyph = static_cast<std::uint8_t>(static_cast<std::uint8_t>(*c) - 32);
        PlacePart(pictures.font, FONT_GLYPH_WIDTH * (glyph % FONT_GLYPHS_PER_ROW),
                  FONT_GLYPH_HEIGHT * (glyph / FONT_GLYPHS_PER_ROW), FONT_GLYPH_WIDTH,
                  FONT_GLYPH_HEIGHT, penX, y);
        penX += FONT_GLYPH_WIDTH;
    }
}
