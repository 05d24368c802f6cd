/*
 * Compares what DrawFrame, DrawText and DrawMenu put on the screen with pictures painted here by
 * simpler means. A typical test builds a GameRecord, draws it, paints the expected result on a
 * Canvas and compares the two. Where the drawing is random, RandFrom supplies the numbers the
 * frame is about to draw, so it has to be called just before that frame. The renderer also
 * remembers things between frames, namely the cursor's picture and whether the last frame was in
 * play, so the dissolve tests first draw the frame in which the game ends.
 */
#include "presentation/renderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "harness/board_picture.h"
#include "harness/random_replay.h"
#include "model/board_rules.h"
#include "presentation/pictures.h"
#include "presentation/screen_layout.h"
#include "support/test_pictures.h"

namespace {

// Where the cells of the board are on the screen when the rows stand still.
constexpr int COLUMN_X[BOARD_COLUMNS] = {8, 72, 136, 200, 264};
// Row 0 is the lowest on the screen: y is 212 - 32 * row, so row 6 is at 20. Columns run left to
// right, 64 pixels apart.
constexpr int ROW_Y[BOARD_ROWS] = {212, 180, 148, 116, 84, 52, 20};

constexpr const char* EMPTY_BOARD = R"(
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..
    .. .. .. .. ..)";

// Messages 0, 1 and 2 have texts; this number has none and leaves the status line empty.
constexpr std::uint8_t NO_MESSAGE = 3;

// A game in play, calm (no tremble, no blink), with an empty status line and
// the cursor off the board, so that a test sees only what it puts in.
GameRecord Playing(const char* board = EMPTY_BOARD) {
    // Zeroed first, so score, carried element and cursor column start at 0. The cursor row must
    // then be moved off the board, because row 0 would show the cursor. A countdown of 70 is above
    // the tremble limit of 8 and is no multiple of three, so it does not blink either.
    GameRecord record{};
    SetBoard(record, board);
    record.cursorRow = ROW_OFF_BOARD;
    record.countdown = 70;
    record.interval = 70;
    record.playing = 1;
    record.message = NO_MESSAGE;
    return record;
}

// The high four bits of a cell are the left element and the low four the right one: 0x23 is
// element 2 beside element 3. The shield is painted last because it covers the seam, four pixels
// of either half.
void PaintPair(Canvas& canvas, int x, int y, Cell cell) {
    canvas.Fill(x, y, 24, 28, ELEMENT_COLOURS[cell >> 4]);
    canvas.Fill(x + 24, y, 24, 28, ELEMENT_COLOURS[cell & 0x0F]);
    canvas.Fill(x + 20, y, 8, 28, SHIELD_COLOUR);
}

// The carried element covers the middle 24 of the cursor's 48 pixels. The strips of 12 pixels left
// on either side are what CursorShown looks at.
void PaintCursor(Canvas& canvas, int x, int y, int phase, Element carried) {
    canvas.Fill(x, y, 48, 28, CURSOR_COLOURS[phase]);
    canvas.Fill(x + 12, y, 24, 28, ELEMENT_COLOURS[carried]);
}

// Printable ASCII in the standard font: character c is glyph c - 32.
void PaintText(Canvas& canvas, int x, int y, const std::string& text) {
    for (const char c : text) {
        canvas.Fill(x, y, 8, 10, GlyphColour(c - 32));
        x += 8;
    }
}

// Blue is 0x80 or more only in the game-over picture's colours.
bool IsGameOverPixel(Uint32 pixel) {
    Uint8 r, g, b;
    // Pixels are packed in the screen's format, so the blue part has to be taken out through that
    // format.
    SDL_GetRGB(pixel, pictures.screen->format, &r, &g, &b);
    return b >= 0x80;
}

class RendererTest : public PictureTest {
protected:
    // A fatal failure here keeps the test body from running without a screen or pictures.
    void SetUp() override { ASSERT_TRUE(Start()); }
};

// ---------------------------------------------------------------- board frames

struct PairCase {
    int column, row;
    Cell cell;
    // Expected top left corner on the screen, written out as numbers: column 4 and row 6 give 8 +
    // 4 * 64 = 264 and 212 - 6 * 32 = 20.
    int x, y;
};

TEST_F(RendererTest, PairShowsFirstElementShieldAndSecondElement) {
    const PairCase cases[] = {
        {0, 0, 0x20, 8, 212}, {4, 6, 0x13, 264, 20},  {2, 3, 0x31, 136, 116},
        {1, 5, 0x02, 72, 52}, {3, 1, 0x12, 200, 180},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << std::hex << int{c.cell} << std::dec << " at "
                                        << c.column << "," << c.row);
        GameRecord record = Playing();
        record.board[CellIndex(c.column, c.row)] = c.cell;
        // The whole screen is compared below, so a spot that the frame fails to repaint shows up
        // as marker colour.
        FillScreen(MARKER_COLOUR);

        DrawFrame(record);

        Canvas expected(BACKGROUND_COLOUR);
        PaintPair(expected, c.x, c.y, c.cell);
        EXPECT_TRUE(ScreenIs(expected));
    }
}

struct CursorCase {
    int column, row;
    Element carried;
    int x, y;
};

TEST_F(RendererTest, CursorAndCarriedElementStandWhereThePlayerIs) {
    const CursorCase cases[] = {
        {0, 0, 0, 8, 212},
        {4, 6, 3, 264, 20},
        {2, 3, 1, 136, 116},
        {3, 5, 2, 200, 52},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor at " << c.column << "," << c.row);
        GameRecord record = Playing();
        record.cursorColumn = static_cast<std::uint8_t>(c.column);
        record.cursorRow = static_cast<std::uint8_t>(c.row);
        record.carriedElement = c.carried;

        DrawFrame(record);

        Canvas expected(BACKGROUND_COLOUR);
        // Phase 0 holds for all four cases although the renderer's state carries over, because a
        // countdown of 70 does not swap the picture.
        PaintCursor(expected, c.x, c.y, 0, c.carried);
        EXPECT_TRUE(ScreenIs(expected));
    }
}

TEST_F(RendererTest, CursorOffTheBoardShowsNeitherCursorNorCarriedElement) {
    // The column is a valid one in each case, which shows that the row alone hides the cursor. The
    // pair in column 1 shows that the board is still drawn.
    for (const int column : {0, 2, 4}) {
        GameRecord record = Playing();
        record.board[CellIndex(1, 0)] = 0x23;
        record.cursorColumn = static_cast<std::uint8_t>(column);
        record.cursorRow = ROW_OFF_BOARD;
        record.carriedElement = 1;

        DrawFrame(record);

        Canvas expected(BACKGROUND_COLOUR);
        PaintPair(expected, 72, 212, 0x23);
        EXPECT_TRUE(ScreenIs(expected)) << "cursor column " << column;
    }
}

// Rows 1 and 4 are empty: their start is drawn all the same.
constexpr const char* TREMBLE_BOARD = R"(
    12 .. .. 30 ..
    03 .. .. 21 ..
    .. .. .. .. ..
    10 .. .. 23 ..
    31 .. .. 02 ..
    .. .. .. .. ..
    20 .. .. 13 ..)";

TEST_F(RendererTest, RowsTrembleOnceTheCountdownIsEightOrLess) {
    struct Case {
        std::int16_t countdown;
        unsigned seed;
    };
    // The cases sit on both sides of the limit, 9 and 8, and go on through zero to the lowest
    // value the field can hold, where negating the countdown would not fit its type.
    const Case cases[] = {{9, 1}, {70, 2}, {8, 3},   {1, 4},
                          {0, 5}, {-1, 6}, {-70, 7}, {SHRT_MIN, 8}};
    std::set<int> startsSeen;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "countdown " << c.countdown);
        GameRecord record = Playing(TREMBLE_BOARD);
        record.countdown = c.countdown;
        // values[n] is the number the frame gets at its n-th draw. Nothing may draw random numbers
        // between this call and DrawFrame, or the prediction is off.
        const std::vector<int> values = RandFrom(c.seed);

        DrawFrame(record);

        const bool trembling = c.countdown <= 8;
        Canvas expected(BACKGROUND_COLOUR);
        for (int row = 0; row < BOARD_ROWS; ++row) {
            // One number is used per row, from row 0 up, and gives a start of 7, 8 or 9: the
            // number 5 leaves 2 after division by 3, so the row starts at 7. Empty rows use theirs
            // too; skipping them would shift the numbers of the rows above.
            const int start = trembling ? 9 - values[row] % 3 : 8;
            if (trembling) {
                startsSeen.insert(start);
            }
            for (const int column : {0, 3}) {
                const Cell cell = record.board[CellIndex(column, row)];
                if (cell != 0) {
                    // COLUMN_X holds for a start of 8, so the row's offset is the difference: with
                    // a start of 7, column 3 moves from 200 to 199.
                    PaintPair(expected, COLUMN_X[column] - 8 + start, ROW_Y[row], cell);
                }
            }
        }
        EXPECT_TRUE(ScreenIs(expected));
    }
    // Guards the test itself: with seeds that gave few different starts, a renderer that hardly
    // moves the rows could pass.
    EXPECT_EQ(startsSeen, (std::set<int>{7, 8, 9})) << "the seeds should show every row start";
}

TEST_F(RendererTest, RandomDrawsPerFrame) {
    struct Case {
        const char* frame;
        std::uint8_t lastPlaying;
        std::int16_t countdown;
        int draws;
    };
    // A trembling board takes one number for each of its 7 rows. A dissolve takes two for each of
    // 300 squares and two for each of 75 pieces, 600 + 150 = 750, and none for trembling, even at
    // countdown 5.
    const Case cases[] = {
        {"calm board", 1, 70, 0},
        {"board at countdown 9", 1, 9, 0},
        {"board at countdown 8", 1, 8, 7},
        {"board at countdown 0", 1, 0, 7},
        {"board at countdown -3", 1, -3, 7},
        {"dissolve", 0, 70, 750},
        {"dissolve at countdown 5", 0, 5, 750},
    };
    for (const Case& c : cases) {
        GameRecord record = Playing(TREMBLE_BOARD);
        record.countdown = c.countdown;
        record.playing = c.lastPlaying;
        // The flag of the frame before decides between board and dissolve, so setting it here
        // saves drawing an end frame, which could use up random numbers itself.
        rendererState.lastPlaying = c.lastPlaying;
        const std::vector<int> values = RandFrom(99);

        DrawFrame(record);

        EXPECT_EQ(DrawsSince(values), c.draws) << c.frame;
    }
}

// ---------------------------------------------------------------- blinking

// The cursor at (0, 0): its picture shows left and right of the carried element.
int CursorShown() {
    // Both strips must match the same picture. With neither picture found the result is -1, which
    // differs from every expected value and so fails the test.
    for (const int phase : {0, 1}) {
        if (RectIs(8, 212, 12, 28, CURSOR_COLOURS[phase]) &&
            RectIs(44, 212, 12, 28, CURSOR_COLOURS[phase])) {
            return phase;
        }
    }
    return -1;
}

// The cursor column is already 0 from Playing, so setting the row is enough to bring the cursor to
// (0, 0).
GameRecord AtCountdown(std::int16_t countdown) {
    GameRecord record = Playing();
    record.cursorRow = 0;
    record.countdown = countdown;
    return record;
}

TEST_F(RendererTest, CursorBlinksWhenTheCountdownIsAMultipleOfThree) {
    struct Case {
        std::int16_t countdown;
        int cursor;  // shown in the first frame of a run
    };
    // Zero and negative multiples count as well: -3 % 3 is 0, while -2 % 3 is -2 and does not
    // blink.
    const Case cases[] = {{0, 1}, {3, 1},  {-3, 1}, {69, 1}, {1, 0},
                          {2, 0}, {-1, 0}, {-2, 0}, {70, 0}};
    for (const Case& c : cases) {
        // The picture shown survives from frame to frame. Without this reset, the second case
        // would swap it back from 1 to 0.
        rendererState = RENDERER_START_STATE;

        DrawFrame(AtCountdown(c.countdown));

        EXPECT_EQ(CursorShown(), c.cursor) << "countdown " << c.countdown;
    }
}

TEST_F(RendererTest, EachBlinkSwapsTheCursorPicture) {
    const std::int16_t countdowns[] = {3, 2, 0, 1, -3, 6};
    // Starting from picture 0: 3 swaps to 1, 2 keeps it, 0 swaps back to 0, 1 keeps it, -3 swaps
    // to 1 and 6 to 0. The state is left to run on between these frames.
    const int shown[] = {1, 1, 0, 0, 1, 0};
    for (int frame = 0; frame < 6; ++frame) {
        DrawFrame(AtCountdown(countdowns[frame]));
        EXPECT_EQ(CursorShown(), shown[frame]) << "frame " << frame;
    }
}

// ---------------------------------------------------------------- status line

struct StatusCase {
    // Picks the text and also the number in it: message 1 shows the score, message 2 the best
    // score. With a score of 5 and a best of 777, message 2 therefore shows 777.
    std::uint8_t message;
    std::int32_t score, bestScore;
    const char* left;   // at (2, 2), or nullptr
    const char* right;  // at (145, 2), or nullptr
};

TEST_F(RendererTest, StatusLineTellsScoreBestGameOverOrNewBest) {
    const StatusCase cases[] = {
        {0, 0, 0, "SCORE : 0", "BEST : 0"},
        {0, 1230, 98765, "SCORE : 1230", "BEST : 98765"},
        {0, -40, 2147483647, "SCORE : -40", "BEST : 2147483647"},
        {1, 450, 9999, "GAME OVER, SCORE : 450", nullptr},
        {1, 0, 70, "GAME OVER, SCORE : 0", nullptr},
        {2, 5, 777, "CONGRATULATIONS : 777", nullptr},
        {2, 5, 0, "CONGRATULATIONS : 0", nullptr},
        {3, 10, 20, nullptr, nullptr},
        {255, 10, 20, nullptr, nullptr},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << int{c.message});
        GameRecord record = Playing();
        record.message = c.message;
        record.score = c.score;
        record.bestScore = c.bestScore;

        DrawFrame(record);

        Canvas expected(BACKGROUND_COLOUR);
        // Without a text nothing is painted, and the comparison of the whole screen then demands
        // plain background there.
        if (c.left != nullptr) {
            PaintText(expected, 2, 2, c.left);
        }
        if (c.right != nullptr) {
            PaintText(expected, 145, 2, c.right);
        }
        EXPECT_TRUE(ScreenIs(expected));
    }
}

TEST_F(RendererTest, DissolveFramesKeepDrawingTheStatusLine) {
    GameRecord record = Playing();
    record.playing = 0;
    record.message = 1;
    record.score = 30;
    DrawFrame(record);  // the frame of the game's end: still the board
    // Wipes the text that the board frame drew, so what is found below comes from the dissolve
    // frame.
    FillScreen(MARKER_COLOUR);

    DrawFrame(record);

    const std::string text = "GAME OVER, SCORE : 30";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The text is checked glyph by glyph, since the rest of the screen holds random squares.
        // Its rows 2 to 11 lie above row 15, where the squares begin, so none can cover it.
        EXPECT_TRUE(RectIs(2 + 8 * static_cast<int>(i), 2, 8, 10, GlyphColour(text[i] - 32)))
            << "character " << i;
    }
}

// ---------------------------------------------------------------- dissolve

// Board frames paint the whole top strip with the background; dissolve frames
// leave it alone (the status line is empty here).
char ModeOfFrame(const GameRecord& record) {
    // Gives the strip a colour of its own beforehand, so that painted and untouched can be told
    // apart.
    FillScreen(MARKER_COLOUR);
    DrawFrame(record);
    if (RectIs(0, 0, SCREEN_WIDTH, 15, BACKGROUND_COLOUR)) {
        return 'B';
    }
    if (RectIs(0, 0, SCREEN_WIDTH, 15, MARKER_COLOUR)) {
        return 'D';
    }
    // A strip that is neither wholly painted nor wholly untouched matches no expected letter.
    return '?';
}

TEST_F(RendererTest, DissolveRunsFromTheFrameAfterTheEndToTheFirstFrameOfTheNextGame) {
    // The first frame of the run is the board even when no game is on; the
    // frame where playing drops is still the board; the next game's first
    // frame still dissolves.
    const std::uint8_t playing[] = {0, 0, 1, 1, 0, 0, 0, 1, 1};
    std::string modes;
    for (const std::uint8_t flag : playing) {
        GameRecord record = Playing();
        record.playing = flag;
        modes += ModeOfFrame(record);
    }
    // Each letter follows from the flag of the frame before it. The third frame has playing 1 but
    // comes after a 0, so it dissolves; the fifth has 0 but comes after a 1, so it is still the
    // board.
    EXPECT_EQ(modes, "BDDBBDDDB");
}

class RendererDissolveTest : public RendererTest {
protected:
    // Draws the frame where the game ended; the following ones dissolve.
    void SetUp() override {
        RendererTest::SetUp();
        ended_ = Playing();
        ended_.playing = 0;
        // After this frame the renderer remembers that no game is on, which is what makes the next
        // one dissolve. The marker colour then replaces the board, leaving just the dissolve's own
        // pixels to tell apart.
        DrawFrame(ended_);
        FillScreen(MARKER_COLOUR);
    }
    GameRecord ended_{};
};

TEST_F(RendererDissolveTest, FrameShowsBlackSquaresThenGameOverPieces) {
    const std::vector<int> values = RandFrom(7);

    DrawFrame(ended_);

    Canvas expected(MARKER_COLOUR);
    for (int square = 0; square < 300; ++square) {
        // The numbers come in pairs, x before y: 645 and 230 give x = 645 % 320 = 5 and y = 15 +
        // 230 % 225 = 20. A square near the right or lower edge is cut off by the screen.
        expected.Fill(values[2 * square] % 320, 15 + values[2 * square + 1] % 225, 5, 5, BLACK);
    }
    const PictureRecipe gameOver = StandardPictures()[PIC_GAME_OVER];
    for (int piece = 0; piece < 75; ++piece) {
        // The pieces' numbers follow the 600 used by the squares. A piece starts at column 0 to
        // 164 of the 170 wide picture and is 5 wide, so it reaches column 168 at most.
        const int px = values[600 + 2 * piece] % 165;
        const int py = values[600 + 2 * piece + 1] % 25;
        // Each piece goes to the same place in the spot that it has in the picture, so repeated
        // pieces build the picture up. They are painted after the squares and so lie on top of
        // them.
        expected.Copy(gameOver, px, py, 5, 5, 75 + px, 105 + py);
    }
    EXPECT_TRUE(ScreenIs(expected));
}

TEST_F(RendererDissolveTest, SquaresNeverTouchTheTopFifteenRows) {
    bool reachedRow15 = false;
    for (int frame = 0; frame < 20; ++frame) {
        DrawFrame(ended_);
        ASSERT_TRUE(RectIs(0, 0, SCREEN_WIDTH, 15, MARKER_COLOUR)) << "frame " << frame;
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // Row 15 must be hit at some time, or a renderer that keeps the squares further down
            // would pass as well. Twenty frames throw 6000 squares, and about one in 225 of them
            // starts in this row.
            reachedRow15 = reachedRow15 || ScreenPixel(x, 15) == OnScreen(BLACK);
        }
    }
    EXPECT_TRUE(reachedRow15);
}

// Over many frames: every game-over pixel on the screen sits at its own place
// in the spot at (75, 105), the picture's last column and row never show, and
// the pieces reach as far as the one before.
::testing::AssertionResult PiecesStayInTheSpot(const GameRecord& record, int w, int h, int frames) {
    int right = -1, bottom = -1;
    for (int frame = 0; frame < frames; ++frame) {
        // The screen is checked after every frame, because a later square or piece could cover a
        // misplaced pixel.
        DrawFrame(record);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const Uint32 pixel = ScreenPixel(x, y);
                if (!IsGameOverPixel(pixel)) {
                    continue;
                }
                const int px = x - 75, py = y - 105;
                // A piece starts at w - 6 at the furthest and covers five columns, so w - 2 is the
                // last one it reaches: 168 for a width of 170. The same holds for the height.
                if (px < 0 || py < 0 || px > w - 2 || py > h - 2 ||
                    pixel != OnScreen(GameOverColour(px, py))) {
                    return ::testing::AssertionFailure()
                           << "game-over pixel at (" << x << ", " << y << ") in frame " << frame;
                }
                right = std::max(right, px);
                bottom = std::max(bottom, py);
            }
        }
    }
    // Staying inside is not enough: the pieces must also reach the limit, or a range that is too
    // narrow would go unnoticed.
    if (right != w - 2 || bottom != h - 2) {
        return ::testing::AssertionFailure() << "pieces reached only column " << right
                                             << " and row " << bottom << " of the picture";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(RendererDissolveTest, PiecesLandOnlyInTheGameOverSpot) {
    EXPECT_TRUE(PiecesStayInTheSpot(ended_, 170, 30, 40));
}

// Game-over pictures of other sizes, or none: pieces need at least 6x6.
struct GameOverCase {
    const char* name;
    int width, height;  // 0: no game-over picture
    // 750 with pieces, 600 with the squares alone. The range of starts is the side less 5, so a
    // side of 6 leaves one start and a side of 5 leaves none to choose from.
    int draws;          // per dissolve frame
};

// GoogleTest finds this by argument type and uses it to print the parameter by name instead of as
// raw bytes. It has to stay in the namespace of GameOverCase.
void PrintTo(const GameOverCase& c, std::ostream* out) {
    *out << c.name;
}

class RendererGameOverPictureTest : public PictureTest,
                                    public ::testing::WithParamInterface<GameOverCase> {
protected:
    void SetUp() override {
        std::vector<PictureRecipe> recipes = StandardPictures();
        // A width of 0 keeps the standard size here, so that start-up succeeds; the picture is
        // taken away afterwards.
        if (GetParam().width > 0) {
            recipes[PIC_GAME_OVER].width = GetParam().width;
            recipes[PIC_GAME_OVER].height = GetParam().height;
        }
        ASSERT_TRUE(Start(recipes));
        if (GetParam().width == 0) {
            SDL_FreeSurface(pictures.gameOver);
            // The pointer has to be cleared along with the free, as the renderer would otherwise
            // draw from released memory.
            pictures.gameOver = nullptr;
        }
        ended_ = Playing();
        ended_.playing = 0;
        DrawFrame(ended_);
        FillScreen(MARKER_COLOUR);
    }
    GameRecord ended_{};
};

TEST_P(RendererGameOverPictureTest, DrawsPiecesOnlyFromAPictureOfAtLeastSixBySix) {
    const GameOverCase& c = GetParam();
    const bool pieces = c.draws == 750;
    const std::vector<int> values = RandFrom(11);
    DrawFrame(ended_);
    // Counted before further frames are drawn, so the count covers one dissolve frame.
    EXPECT_EQ(DrawsSince(values), c.draws);

    if (c.width == 6 && c.height == 6) {
        // Every piece is the picture's top-left 5x5, put at (75, 105).
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(ScreenPixel(75 + x, 105 + y), OnScreen(GameOverColour(x, y)))
                    << x << "," << y;
            }
        }
    }
    if (pieces) {
        EXPECT_TRUE(PiecesStayInTheSpot(ended_, c.width, c.height, 30));
    } else {
        // Nothing clears the screen between frames, so a single scan at the end sees what is left
        // of all eleven.
        for (int frame = 0; frame < 10; ++frame) {
            DrawFrame(ended_);
        }
        bool any = false;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                any = any || IsGameOverPixel(ScreenPixel(x, y));
            }
        }
        EXPECT_FALSE(any) << "a piece was drawn";
    }
}

// The sizes with one side of 5 and the other large show that width and height are each tested; a
// check on the area alone would let them through.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RendererGameOverPictureTest,
    ::testing::Values(GameOverCase{"SixBySix", 6, 6, 750}, GameOverCase{"SixWide", 6, 30, 750},
                      GameOverCase{"SixHigh", 170, 6, 750}, GameOverCase{"FiveByFive", 5, 5, 600},
                      GameOverCase{"FiveWide", 5, 30, 600}, GameOverCase{"FiveHigh", 170, 5, 600},
                      GameOverCase{"None", 0, 0, 600}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- text

TEST_F(RendererTest, TextAdvancesEightPixelsAlsoOverGlyphsTheFontLacks) {
    // The 112x70 font holds glyphs 0 to 97: 0x01 (glyph 225) and 0x82 (glyph
    // 98) fall below its last row.
    FillScreen(MARKER_COLOUR);

    // The literal is split because a hex escape takes in every hex digit that follows, and A is
    // one: written together, the last two characters would be read as a single escape.
    DrawText(30, 40,
             "\x01\x82"
             "A");
    DrawText(30, 80, "");

    Canvas expected(MARKER_COLOUR);
    // The two glyphs the font lacks still move the pen by 8 each, from 30 to 46, and leave the
    // marker colour beneath them untouched.
    expected.Fill(46, 40, 8, 10, GlyphColour(33));
    EXPECT_TRUE(ScreenIs(expected));
}

// A font of 26 rows holds all 256 glyphs a byte can name.
class RendererTallFontTest : public PictureTest {
protected:
    void SetUp() override {
        std::vector<PictureRecipe> recipes = StandardPictures();
        // Glyphs stand fourteen to a row of 10 pixels, so glyph 255 is in row 18 and needs a font
        // at least 190 high.
        recipes[PIC_FONT].height = 260;
        ASSERT_TRUE(Start(recipes));
    }
};

TEST_F(RendererTallFontTest, EachByteNamesTheGlyphThirtyTwoBelowIt) {
    struct Case {
        const char* text;
        std::vector<int> glyphs;
        int x, y;
    };
    // The glyph number wraps within a byte: 0x80 is 128 - 32 = 96, while 0x1f is 31 - 32 = -1 and
    // becomes 255. A newline is no exception: it draws glyph 234 and the text stays on its line.
    const Case cases[] = {
        {" ", {0}, 10, 10},
        {"A", {33}, 10, 10},
        {"~\x7f", {94, 95}, 100, 57},
        {"\x80\xff", {96, 223}, 3, 200},
        {"\x01\x1f", {225, 255}, 50, 120},
        {"0\n", {16, 234}, 0, 0},
        {"Az\x1f\x80", {33, 90, 255, 96}, 316, 235},  // clipped at the screen's corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text at " << c.x << "," << c.y);
        FillScreen(MARKER_COLOUR);

        DrawText(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), c.text);

        Canvas expected(MARKER_COLOUR);
        for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
            // In the last case the first glyph shows just its left 4 columns and top 5 rows; the
            // other three start at x = 324 or beyond, off the screen.
            expected.Fill(c.x + 8 * static_cast<int>(i), c.y, 8, 10, GlyphColour(c.glyphs[i]));
        }
        EXPECT_TRUE(ScreenIs(expected));
    }
}

// A font picture of 20x15: glyphs 0 and 1 whole, 2 and 14 to 16 in part.
class RendererSmallFontTest : public PictureTest {
protected:
    void SetUp() override {
        std::vector<PictureRecipe> recipes = StandardPictures();
        // The narrower picture does not change the numbering: fourteen glyphs still count as a
        // row, so glyph 14 begins the second row although only two and a half fit beside each
        // other.
        recipes[PIC_FONT].width = 20;
        recipes[PIC_FONT].height = 15;
        ASSERT_TRUE(Start(recipes));
    }
};

TEST_F(RendererSmallFontTest, GlyphsPartlyOutsideTheFontDrawOnlyTheirInside) {
    FillScreen(MARKER_COLOUR);

    DrawText(40, 50, " \"#.0>!");  // glyphs 0, 2, 3, 14, 16, 30, 1

    // Glyph 3 would start at column 24 and glyph 30 at row 20, both wholly outside the picture.
    // Their places at x = 56 and x = 80 keep the marker colour.
    Canvas expected(MARKER_COLOUR);
    expected.Fill(40, 50, 8, 10, GlyphColour(0));
    expected.Fill(48, 50, 4, 10, GlyphColour(2));  // columns 16 to 19 of the font
    expected.Fill(64, 50, 8, 5, GlyphColour(14));  // rows 10 to 14
    expected.Fill(72, 50, 4, 5, GlyphColour(16));
    // The last character shows that the pen moved on past the cut and missing glyphs: 40 + 6 * 8 =
    // 88.
    expected.Fill(88, 50, 8, 10, GlyphColour(1));
    EXPECT_TRUE(ScreenIs(expected));
}

// ---------------------------------------------------------------- menu

TEST_F(RendererTest, MenuShowsTheSplashWithTheSelectedOption) {
    for (const std::int16_t selection : {0, 1, 2}) {
        FillScreen(MARKER_COLOUR);

        DrawMenu(selection);

        Canvas expected(SPLASH_COLOUR);
        // The option lies over the splash, which covers the whole screen. As the screen is
        // refilled with the marker for each selection, DrawMenu must paint both every time.
        expected.Fill(110, 150, 100, 60, OPTION_COLOURS[selection]);
        EXPECT_TRUE(ScreenIs(expected)) << "selection " << selection;
    }
}

}  // namespace
