// Where the renderer places things on the 320x240 screen, in pixels, and how
// the font picture is laid out. The picture generator (tools/) draws the play
// background, the title screen and the font around the same numbers, so both
// take them from here.
#pragma once

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;

// The board grid: the left edge of column c and the top of row r (row 0 at the
// bottom of the screen).
constexpr int BOARD_LEFT = 8;
constexpr int BOARD_BOTTOM_ROW_Y = 212;
constexpr int BOARD_COLUMN_SPACING = 64;
constexpr int BOARD_ROW_SPACING = 32;

constexpr int BoardColumnX(int column) {
    return BOARD_LEFT + BOARD_COLUMN_SPACING * column;
}

constexpr int BoardRowY(int row) {
    return BOARD_BOTTOM_ROW_Y - BOARD_ROW_SPACING * row;
}

// Within a pair, from its left edge: the second element and the shield over
// the seam between the two halves.
constexpr int PAIR_SECOND_HALF_X = 24;
constexpr int PAIR_SHIELD_X = 20;

// The carried element, from the cursor's left edge.
constexpr int CURSOR_CARRIED_X = 12;

// The status line along the top; the dissolve leaves its strip alone.
constexpr int STATUS_TEXT_X = 2;
constexpr int STATUS_TEXT_Y = 2;
constexpr int STATUS_BEST_X = 145;
constexpr int STATUS_STRIP_HEIGHT = 15;

// Where the game-over picture builds up during the dissolve.
constexpr int GAME_OVER_X = 75;
constexpr int GAME_OVER_Y = 105;

// Where the selected menu entry's picture lies over the title screen.
constexpr int MENU_OPTION_X = 110;
constexpr int MENU_OPTION_Y = 150;

// The font picture: a grid of glyphs, glyph k for character code 32 + k.
constexpr int FONT_GLYPH_WIDTH = 8;
constexpr int FONT_GLYPH_HEIGHT = 10;
constexpr int FONT_GLYPHS_PER_ROW = 14;
