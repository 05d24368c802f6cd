#include "tools/picture_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string_view>

#include "model/game_record.h"
#include "presentation/screen_layout.h"
#include "tools/picture_font.h"

namespace {

// ---------------------------------------------------------------------------
// Palette and sizes shared by several pictures

const Colour COLOUR_STRIP = Exact565(Rgb(24, 28, 56));  // status strip and font background
const Colour COLOUR_FONT_TOP = Rgb(250, 246, 232);      // glyph colour, top rows
const Colour COLOUR_FONT_BOTTOM = Rgb(232, 214, 160);
const Colour COLOUR_FONT_SHADOW = Rgb(6, 6, 16);
const Colour COLOUR_LANE = Exact565(Rgb(40, 44, 76));  // empty cell slot inside a column lane
const Colour COLOUR_GUTTER = Rgb(18, 18, 34);

// An element fills one half of a pair; the cursor and the lanes are a pair wide.
constexpr int TILE_WIDTH = PAIR_SECOND_HALF_X;
constexpr int TILE_HEIGHT = 28;  // leaves a 4 pixel gap between rows
constexpr int PAIR_WIDTH = 2 * TILE_WIDTH;
constexpr int SHIELD_WIDTH = 8;

constexpr int BOARD_TOP = BoardRowY(BOARD_ROWS - 1);

// ---------------------------------------------------------------------------
// Element motifs, in "base units": one unit is one pixel of the in-game 24x28
// tile, measured from the tile centre. Bigger renders just scale the units.

// A flame tongue: a round bottom at (cx, cy) narrowing to a tip at (tx, ty).
bool IsInTongue(double u, double v, double cx, double cy, double r, double tx, double ty) {
    const double du = u - cx, dv = v - cy;
    if (du * du + dv * dv <= r * r) {
        return true;
    }
    if (v < ty || v > cy) {
        return false;
    }
    const double t = (v - ty) / (cy - ty);  // 0 at the tip
    const double axis = cx + (tx - cx) * (1 - t) * (1 - t);
    const double half = r * t * std::sqrt(t);
    return std::abs(u - axis) <= half;
}

bool IsInFire(double u, double v) {
    return IsInTongue(u, v, 0.0, 3.5, 6.5, 1.0, -11.0) ||
           IsInTongue(u, v, -3.5, 6.0, 4.2, -7.0, -3.0) ||
           IsInTongue(u, v, 3.6, 6.3, 4.2, 7.0, -1.5);
}

bool IsInFireCore(double u, double v) {
    return IsInTongue(u, v, 0.0, 6.0, 3.0, -0.5, -2.5);
}

constexpr double WATER_RADIUS = 8.5;

bool IsInWater(double u, double v) {
    return u * u + v * v <= WATER_RADIUS * WATER_RADIUS;
}

double WaterSurfaceY(double u) {
    return 0.8 + 1.1 * Sine(u * 0.75 + 0.6);
}

bool IsInEarth(double u, double v) {
    return IsInRoundRect(u, v, -8.5, -8.5, 8.5, 8.5, 2.2);
}

double EarthGrassY(double u) {
    const int k = static_cast<int>(std::floor(u + 8.5));
    return -4.5 + ((k % 3 == 1) ? 1.0 : 0.0) + ((k % 5 == 3) ? -0.8 : 0.0);
}

constexpr double AIR_HALF_WIDTH = 9.0, AIR_HALF_HEIGHT = 11.5;

bool IsInAir(double u, double v) {
    return std::abs(u) / AIR_HALF_WIDTH + std::abs(v) / AIR_HALF_HEIGHT <= 1.0;
}

bool IsInMotif(int kind, double u, double v) {
    switch (kind) {
        case ELEMENT_FIRE:
            return IsInFire(u, v);
        case ELEMENT_WATER:
            return IsInWater(u, v);
        case ELEMENT_EARTH:
            return IsInEarth(u, v);
        default:
            return IsInAir(u, v);
    }
}

const std::array<Colour, ELEMENT_KINDS> TILE_COLOURS = {Rgb(100, 30, 28), Rgb(26, 50, 108),
                                                        Rgb(40, 76, 44), Rgb(84, 74, 120)};
const std::array<Colour, ELEMENT_KINDS> MOTIF_OUTLINES = {Rgb(40, 6, 4), Rgb(6, 14, 48),
                                                          Rgb(30, 18, 8), Rgb(44, 34, 14)};

// The colour of a motif pixel at (u, v), from its edge distance t in units and
// its bevel light.
Colour FireColour(double u, double v, double t, double light) {
    if (IsInFireCore(u, v)) {
        return Rgb(255, 244, 168);
    }
    Colour c = t < 1.3 ? Rgb(216, 44, 16) : (t < 2.5 ? Rgb(248, 124, 24) : Rgb(252, 200, 44));
    if (v < -4 && t < 1.3) {
        c = Rgb(232, 72, 20);
    }
    return c * (0.85 + 0.15 * light);
}

// A lit sphere with a wave line across it and a highlight at the upper left.
Colour WaterColour(double u, double v) {
    const double nx = u / WATER_RADIUS, ny = v / WATER_RADIUS;
    const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    const double diffuse =
        Clamp01((nx * lx + ny * ly + nz * lz) / std::sqrt(lx * lx + ly * ly + lz * lz));
    const double wave = WaterSurfaceY(u);
    Colour c = v < wave ? Mix(Rgb(30, 80, 190), Rgb(96, 180, 250), diffuse)
                        : Mix(Rgb(14, 40, 140), Rgb(40, 120, 228), diffuse);
    if (std::abs(v - wave) < 0.7) {
        c = Mix(c, Rgb(176, 232, 255), 0.85);
    }
    const double hx = u + 3.2, hy = v + 3.6;
    const double highlight = hx * hx * 1.3 + hy * hy;
    if (highlight < 2.2) {
        return Rgb(255, 255, 255);
    }
    if (highlight < 5.0) {
        c = Mix(c, Rgb(220, 244, 255), 0.6);
    }
    return c;
}

// Grass over speckled soil with a jagged crack running down from the grass.
Colour EarthColour(double u, double v, double light) {
    const int cu = static_cast<int>(std::floor(u + 9)), cv = static_cast<int>(std::floor(v + 9));
    Colour c;
    if (v < EarthGrassY(u)) {
        c = v < -7 ? Rgb(150, 220, 80) : Rgb(92, 176, 52);
    } else {
        c = Rgb(156, 100, 54);
        const double n = LatticeHash(cu, cv, 7);
        if (n < 0.14) {
            c = Rgb(112, 68, 36);
        } else if (n > 0.93) {
            c = Rgb(196, 144, 88);
        }
        static constexpr std::array<double, 12> jag = {0, 1, 1, 2, 1, 1, 0, 0, 1, 2, 2, 3};
        const int row = static_cast<int>(std::floor(v + 3));
        if (row >= 0 && row < 12 && std::abs(u - 1.0 - jag[static_cast<std::size_t>(row)]) < 0.55) {
            c = Rgb(78, 44, 22);
        }
    }
    return c * light;
}

// A faceted crystal: each quarter catches the light differently.
Colour AirColour(double u, double v, double t) {
    const double in =
        std::abs(u) / (AIR_HALF_WIDTH * 0.42) + std::abs(v) / (AIR_HALF_HEIGHT * 0.42);
    if (in <= 1.0) {
        return Rgb(255, 255, 240);
    }
    Colour c;
    if (u < 0 && v < 0) {
        c = Rgb(255, 250, 210);
    } else if (u >= 0 && v < 0) {
        c = Rgb(244, 230, 150);
    } else if (u < 0) {
        c = Rgb(228, 210, 130);
    } else {
        c = Rgb(196, 170, 88);
    }
    if (t < 1.2) {
        c = c * 0.86;
    }
    return c;
}

// d is the distance to the motif edge in output pixels, light the bevel
// factor, scale the output pixels per unit.
Colour MotifColour(int kind, double u, double v, double d, double light, double scale) {
    const double t = d / scale;
    switch (kind) {
        case ELEMENT_FIRE:
            return FireColour(u, v, t, light);
        case ELEMENT_WATER:
            return WaterColour(u, v);
        case ELEMENT_EARTH:
            return EarthColour(u, v, light);
        default:
            return AirColour(u, v, t);
    }
}

// Darkens what lies one offset down and right of the shape and its outline.
void DrawDropShadow(Image& image, const Mask& shape, const Mask& outline, int offset) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if ((IsOn(shape, x - offset, y - offset) || IsOn(outline, x - offset, y - offset)) &&
                !IsOn(shape, x, y) && !IsOn(outline, x, y)) {
                SetPixel(image, x, y, PixelAt(image, x, y) * 0.62);
            }
        }
    }
}

// Draws a motif centred at (cx, cy) in pixel coordinates, scale pixels per
// unit, with an outline outlineWidth pixels thick.
void DrawMotif(Image& image, int kind, double cx, double cy, double scale, double outlineWidth,
               bool dropShadow) {
    auto inside = [&](double x, double y) {
        return IsInMotif(kind, (x - cx) / scale, (y - cy) / scale);
    };
    const RaisedShape motif =
        RaiseShape(Rasterise(image.width, image.height, inside), 8, 2.5 * scale, outlineWidth);
    if (dropShadow) {
        DrawDropShadow(image, motif.shape, motif.outline,
                       std::max(1, static_cast<int>(scale + 0.5)));
    }
    PaintShape(image, motif, MOTIF_OUTLINES[static_cast<std::size_t>(kind)],
               [&](int x, int y, double distance, double light) {
                   return MotifColour(kind, (x + 0.5 - cx) / scale, (y + 0.5 - cy) / scale,
                                      distance, light, scale);
               });
}

// Whether a tile pixel lies within edgeWidth of the tile's rounded edge.
bool IsOnTileEdge(const Mask& tile, int x, int y, int edgeDistance, int edgeWidth) {
    if (edgeDistance < edgeWidth) {
        return true;
    }
    for (int k = 1; k <= edgeWidth; ++k) {
        if (!IsOn(tile, x - k, y) || !IsOn(tile, x + k, y) || !IsOn(tile, x, y - k) ||
            !IsOn(tile, x, y + k) || !IsOn(tile, x - k, y - k) || !IsOn(tile, x + k, y + k) ||
            !IsOn(tile, x - k, y + k) || !IsOn(tile, x + k, y - k)) {
            return true;
        }
    }
    return false;
}

// The bevelled face of a tile pixel: dark rim, lit upper and left slopes,
// shaded lower and right ones, a soft gradient on the flat.
Colour TileFaceColour(Colour base, const Mask& tile, int x, int y, int edgeWidth) {
    const int dl = x, dr = tile.width - 1 - x, dt = y, db = tile.height - 1 - y;
    const int nearest = std::min(std::min(dl, dr), std::min(dt, db));
    if (IsOnTileEdge(tile, x, y, nearest, edgeWidth)) {
        return base * 0.28;
    }
    if (nearest < 2 * edgeWidth) {
        const bool lit = (dt == nearest || dl == nearest) && !(db == nearest || dr == nearest);
        return lit ? Mix(base, Rgb(255, 255, 255), 0.28) : base * 0.62;
    }
    return base * (1.12 - 0.24 * y / tile.height);
}

// An element tile: rounded, bevelled, in the element's own colour, its motif
// in the middle. Pixels outside the rounded corners get alpha 0, so that the
// motif's shadow and outline never show there.
Image ElementTile(int kind, int width, int height, double scale) {
    Image image = MakeImage(width, height);
    const Colour base = TILE_COLOURS[static_cast<std::size_t>(kind)];
    const double radius = scale < 1.2 ? 2.0 : 3.5;
    const Mask tile = Rasterise(width, height, [&](double x, double y) {
        return IsInRoundRect(x, y, 0, 0, width, height, radius);
    });
    const int edgeWidth = scale < 1.2 ? 1 : 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!IsOn(tile, x, y)) {
                image.alpha[PixelIndex(image, x, y)] = 0.0;
                continue;
            }
            SetPixel(image, x, y, TileFaceColour(base, tile, x, y, edgeWidth));
        }
    }
    DrawMotif(image, kind, width / 2.0, height / 2.0, scale, edgeWidth, true);
    return image;
}

// A metal clasp of the given height: steel between brass caps, a rivet in the
// middle.
Image Shield(int height) {
    Image image = MakeImage(SHIELD_WIDTH, height);
    const std::array<Colour, SHIELD_WIDTH> steel = {
        Rgb(14, 14, 22),    Rgb(92, 100, 124),  Rgb(168, 178, 200), Rgb(232, 238, 248),
        Rgb(196, 204, 222), Rgb(140, 148, 172), Rgb(84, 90, 112),   Rgb(14, 14, 22)};
    const std::array<Colour, SHIELD_WIDTH> brass = {
        Rgb(14, 14, 22),   Rgb(132, 84, 24),  Rgb(208, 156, 52), Rgb(252, 228, 128),
        Rgb(236, 188, 76), Rgb(184, 124, 36), Rgb(116, 72, 16),  Rgb(14, 14, 22)};
    const int cap = std::max(4, height / 7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < SHIELD_WIDTH; ++x) {
            Colour c = (y < cap || y >= height - cap) ? brass[static_cast<std::size_t>(x)]
                                                      : steel[static_cast<std::size_t>(x)];
            if (y == 0 || y == height - 1) {
                c = Rgb(14, 14, 22);
            }
            if ((y == cap || y == height - cap - 1) && x > 0 && x < SHIELD_WIDTH - 1) {
                c = Rgb(40, 36, 44);
            }
            SetPixel(image, x, y, c);
        }
    }
    const double cy = height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 1; x < SHIELD_WIDTH - 1; ++x) {
            const double dx = x + 0.5 - 4.0, dy = y + 0.5 - cy;
            const double rr = dx * dx + dy * dy;
            if (rr <= 2.3 * 2.3) {
                Colour c = rr > 1.3 * 1.3 ? Rgb(40, 42, 56) : Rgb(150, 158, 180);
                if (rr <= 1.3 * 1.3 && dx < 0 && dy < 0) {
                    c = Rgb(255, 255, 255);
                }
                SetPixel(image, x, y, c);
            }
        }
    }
    return image;
}

// ---------------------------------------------------------------------------
// Play background

// Stone texture in the gutters: soft blotches plus fine grain.
void DrawGutters(Image& image) {
    for (int y = BOARD_TOP - 3; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double n = LatticeHash(x / 3, y / 3, 11) * 0.6 + LatticeHash(x, y, 12) * 0.4;
            const Colour c = COLOUR_GUTTER * (0.9 + 0.22 * n);
            SetPixel(image, x, y, Mix(c, Rgb(30, 22, 52), 0.5 * y / 240.0));
        }
    }
}

// A carved pillar 8 pixels wide with its left edge at left, and studs at the
// seams between the rows.
void DrawPillar(Image& image, int left) {
    for (int y = BOARD_TOP; y < SCREEN_HEIGHT; ++y) {
        for (int x = left; x < left + 8; ++x) {
            if (x < 0 || x >= SCREEN_WIDTH) {
                continue;
            }
            const int k = x - left;
            const Colour base = Mix(Rgb(44, 42, 72), Rgb(52, 40, 76), y / 240.0);
            const Colour c =
                k == 0 ? base * 1.35 : (k == 7 ? base * 0.55 : base * (1.0 + 0.04 * (3 - k)));
            SetPixel(image, x, y, c + Rgb(2, 2, 2) * LatticeHash(x, y, 13));
        }
    }
    for (int row = 0; row < BOARD_ROWS; ++row) {
        const double sy = BoardRowY(row) + TILE_HEIGHT + 2;
        if (sy >= SCREEN_HEIGHT) {
            continue;
        }
        for (int y = static_cast<int>(sy) - 3; y <= static_cast<int>(sy) + 3; ++y) {
            for (int x = left; x < left + 8; ++x) {
                if (x < 0 || x >= SCREEN_WIDTH) {
                    continue;
                }
                const double dx = x + 0.5 - (left + 4), dy = y + 0.5 - sy;
                const double rr = dx * dx + dy * dy;
                if (rr <= 2.6 * 2.6) {
                    SetPixel(image, x, y,
                             rr > 1.5 * 1.5
                                 ? Rgb(20, 18, 34)
                                 : (dx + dy < 0 ? Rgb(140, 130, 176) : Rgb(92, 84, 132)));
                }
            }
        }
    }
}

// A column lane: a flat slot so that tiles and cursor sit on the same colour,
// a dark border, darker grooves between the rows and faint light on top.
void DrawLane(Image& image, int left) {
    for (int y = BOARD_TOP - 1; y < SCREEN_HEIGHT; ++y) {
        SetPixel(image, left - 1, y, Rgb(8, 8, 18));
        SetPixel(image, left + PAIR_WIDTH, y, Rgb(8, 8, 18));
    }
    for (int x = left - 1; x <= left + PAIR_WIDTH; ++x) {
        SetPixel(image, x, BOARD_TOP - 1, Rgb(8, 8, 18));
    }
    FillRect(image, left, BOARD_TOP, PAIR_WIDTH, SCREEN_HEIGHT - BOARD_TOP, COLOUR_LANE);
    for (int row = 1; row < BOARD_ROWS; ++row) {
        const int gy = BoardRowY(row) + TILE_HEIGHT;  // the gap below each row
        for (int x = left; x < left + PAIR_WIDTH; ++x) {
            SetPixel(image, x, gy, Exact565(COLOUR_LANE * 0.84));
            SetPixel(image, x, gy + 1, Exact565(COLOUR_LANE * 0.66));
            SetPixel(image, x, gy + 2, Exact565(COLOUR_LANE * 0.78));
            SetPixel(image, x, gy + 3, Exact565(COLOUR_LANE * 0.9));
        }
    }
    for (int x = left; x < left + PAIR_WIDTH; ++x) {
        SetPixel(image, x, BOARD_TOP, Exact565(Mix(COLOUR_LANE, Rgb(120, 124, 170), 0.25)));
    }
}

// The strip behind the status line, with a light edge and a dark line below.
void DrawStatusStrip(Image& image) {
    FillRect(image, 0, 0, SCREEN_WIDTH, STATUS_STRIP_HEIGHT, COLOUR_STRIP);
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        SetPixel(image, x, STATUS_STRIP_HEIGHT,
                 Exact565(Mix(COLOUR_STRIP, Rgb(160, 150, 220), 0.45)));
        SetPixel(image, x, STATUS_STRIP_HEIGHT + 1, Rgb(6, 6, 14));
    }
}

// ---------------------------------------------------------------------------
// Title screen

// The big title letters, each in its own box 48 units tall.
struct TitleLetter {
    double width;
    bool (*inside)(double, double);
};

bool IsInLetterT(double x, double y) {
    return (y < 10 && x < 38) || (x >= 14 && x < 24);
}

bool IsInLetterA(double x, double y) {
    const bool outer = x >= 14 - 0.2917 * y && x <= 26 + 0.2917 * y;
    const bool hole = x > 24.5 - 0.2917 * y && x < 15.5 + 0.2917 * y && !(y >= 27 && y < 36);
    return outer && !hole;
}

bool IsInLetterL(double x, double y) {
    return x < 11 || (y >= 38 && x < 32);
}

bool IsInLetterV(double x, double y) {
    const double yy = 48 - y;
    const bool outer = x >= 14 - 0.2917 * yy && x <= 26 + 0.2917 * yy;
    const bool hole = x > 24.5 - 0.2917 * yy && x < 15.5 + 0.2917 * yy;
    return outer && !hole;
}

bool IsInLetterE(double x, double y) {
    return x < 11 || (y < 10 && x < 32) || (y >= 19 && y < 29 && x < 27) || (y >= 38 && x < 32);
}

bool IsInLetterN(double x, double y) {
    if (x < 10.5 || x >= 27.5) {
        return true;
    }
    const double c = 5 + 28 * y / 48.0;
    return std::abs(x - c) < 6.5;
}

// Night sky with a warm glow behind the title.
void DrawNightSky(Image& image) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double t = y / 239.0;
            Colour c = t < 0.6 ? Mix(Rgb(6, 6, 26), Rgb(34, 20, 70), t / 0.6)
                               : Mix(Rgb(34, 20, 70), Rgb(70, 30, 70), (t - 0.6) / 0.4);
            const double gx = (x - 160) / 150.0, gy = (y - 50) / 55.0;
            const double g = Clamp01(1 - gx * gx - gy * gy);
            c = c + Rgb(70, 40, 20) * (g * g);
            SetPixel(image, x, y, c);
        }
    }
}

// Stars above the menu, kept out of the title.
void DrawStars(Image& image) {
    XorShift random{0x7a1e5eedu};
    for (int i = 0; i < 90; ++i) {
        const int x = XorShiftBelow(random, SCREEN_WIDTH);
        const int y = XorShiftBelow(random, MENU_OPTION_Y);
        const double brightness = 0.35 + 0.65 * XorShiftUnit(random);
        const bool big = XorShiftBelow(random, 9) == 0;
        if (y > 14 && y < 92 && x > 26 && x < 294) {
            continue;
        }
        const Colour c = Mix(Rgb(160, 170, 220), Rgb(255, 250, 230), brightness);
        BlendPixel(image, x, y, c, brightness);
        if (big) {
            BlendPixel(image, x - 1, y, c, brightness * 0.5);
            BlendPixel(image, x + 1, y, c, brightness * 0.5);
            BlendPixel(image, x, y - 1, c, brightness * 0.5);
            BlendPixel(image, x, y + 1, c, brightness * 0.5);
        }
    }
}

// The ground: a dark ridge along the bottom.
void DrawRidge(Image& image) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const double ridge = 224 + 5 * Sine(x * 0.031 + 1.0) + 3 * Sine(x * 0.083 + 2.0);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            if (y >= ridge) {
                SetPixel(image, x, y, Mix(Rgb(22, 12, 32), Rgb(8, 4, 14), (y - ridge) / 16.0));
            }
        }
    }
}

constexpr int TITLE_BAND_HEIGHT = 100;  // the rows the title and its shadow lie in
constexpr double TITLE_TOP = 22;

// The title's letters side by side, centred across the screen.
Mask TitleMask() {
    const std::array<TitleLetter, 6> word = {{{38, IsInLetterT},
                                              {40, IsInLetterA},
                                              {32, IsInLetterL},
                                              {40, IsInLetterV},
                                              {32, IsInLetterE},
                                              {38, IsInLetterN}}};
    const double gap = 5;
    double total = -gap;
    for (const TitleLetter& letter : word) {
        total += letter.width + gap;
    }
    const double ox = std::floor((SCREEN_WIDTH - total) / 2), oy = TITLE_TOP;
    return Rasterise(SCREEN_WIDTH, TITLE_BAND_HEIGHT, [&](double x, double y) {
        double left = ox;
        if (y < oy || y >= oy + 48) {
            return false;
        }
        for (const TitleLetter& letter : word) {
            if (x >= left && x < left + letter.width) {
                return letter.inside(x - left, y - oy);
            }
            left += letter.width + gap;
        }
        return false;
    });
}

// The title in letters with a gold bevel, a dark outline and a drop shadow.
void DrawTitle(Image& image) {
    const Mask title = TitleMask();
    // the outer outline, and an inner one painted over it
    const RaisedShape raised = RaiseShape(title, 6, 4.0, 2.2);
    const Mask inner = OutlineOf(title, 1.0);
    for (int y = 0; y < TITLE_BAND_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (IsOn(title, x - 3, y - 4) || IsOn(raised.outline, x - 3, y - 4)) {
                SetPixel(image, x, y, PixelAt(image, x, y) * 0.35);
            }
        }
    }
    PaintShape(image, raised, Rgb(14, 6, 4), [&](int, int y, double, double light) {
        const double t = (y - TITLE_TOP) / 47.0;
        Colour c = t < 0.45 ? Mix(Rgb(255, 248, 200), Rgb(250, 204, 80), t / 0.45)
                            : Mix(Rgb(250, 204, 80), Rgb(210, 110, 26), (t - 0.45) / 0.55);
        // a bright band across the upper third gives a polished look
        if (t > 0.28 && t < 0.34) {
            c = Mix(c, Rgb(255, 255, 240), 0.5);
        }
        return c * (0.62 + 0.38 * light);
    });
    for (int y = 0; y < TITLE_BAND_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (IsOn(inner, x, y)) {
                SetPixel(image, x, y, Rgb(96, 44, 10));
            }
        }
    }
}

// A row of the four element tiles, with gold rules either side ending in
// diamonds.
void DrawDivider(Image& image, int top) {
    for (int kind = 0; kind < ELEMENT_KINDS; ++kind) {
        DrawOver(image, ElementTile(kind, TILE_WIDTH, TILE_HEIGHT, 1.0),
                 160 - 2 * 30 + 30 * kind + 3, top);
    }
    for (int x = 24; x < 296; ++x) {
        if (x >= 96 && x < 224) {
            continue;
        }
        const double fade = x < 160 ? Clamp01((x - 24) / 60.0) : Clamp01((296 - x) / 60.0);
        BlendPixel(image, x, top + 13, Rgb(250, 210, 100), 0.9 * fade);
        BlendPixel(image, x, top + 14, Rgb(140, 80, 20), 0.9 * fade);
    }
    for (const int cx : {90, 229}) {
        for (int y = -3; y <= 3; ++y) {
            for (int x = -3; x <= 3; ++x) {
                if (std::abs(x) + std::abs(y) <= 3) {
                    SetPixel(image, cx + x, top + 13 + y,
                             std::abs(x) + std::abs(y) == 3 ? Rgb(60, 30, 8) : Rgb(252, 220, 120));
                }
            }
        }
    }
}

// Large element motifs either side of the menu, each on a soft halo.
void DrawMotifsBesideMenu(Image& image) {
    const std::array<std::array<int, 2>, ELEMENT_KINDS> spots = {
        {{32, 180}, {80, 184}, {240, 184}, {288, 180}}};
    const std::array<Colour, ELEMENT_KINDS> halo = {Rgb(255, 96, 32), Rgb(60, 140, 255),
                                                    Rgb(96, 200, 80), Rgb(255, 240, 170)};
    for (int kind = 0; kind < ELEMENT_KINDS; ++kind) {
        const int cx = spots[static_cast<std::size_t>(kind)][0];
        const int cy = spots[static_cast<std::size_t>(kind)][1];
        for (int y = cy - 34; y <= cy + 34; ++y) {
            for (int x = cx - 30; x <= cx + 30; ++x) {
                const double dx = (x - cx) / 28.0, dy = (y - cy) / 32.0;
                const double g = Clamp01(1 - dx * dx - dy * dy);
                BlendPixel(image, x, y, halo[static_cast<std::size_t>(kind)], 0.28 * g * g);
            }
        }
        DrawMotif(image, kind, cx, cy, 1.7, 2, false);
    }
}

// ---------------------------------------------------------------------------
// Framed panels, for the menu and the game-over banner

// Three rings along a panel's edge, from the outside in: a line, a gold line
// shading from top to bottom, and a line.
struct PanelColours {
    Colour outerLine;
    Colour goldTop;
    Colour goldBottom;
    Colour innerLine;
};

// Paints every pixel of the panel mask: its rim by the distance to the edge,
// the rest with face(x, y, shade), shade running from 0 on the top row to 1 on
// the bottom row.
void DrawFramedPanel(Image& image, const Mask& panel, const PanelColours& colours,
                     const std::function<Colour(int, int, double)>& face) {
    const std::vector<double> distances = EdgeDistances(panel, 4);
    for (int y = 0; y < panel.height; ++y) {
        for (int x = 0; x < panel.width; ++x) {
            if (!IsOn(panel, x, y)) {
                continue;
            }
            const double d = distances[static_cast<std::size_t>(y * panel.width + x)];
            const double shade = y / (panel.height - 1.0);
            Colour c = face(x, y, shade);
            if (d < 1.5) {
                c = colours.outerLine;
            } else if (d < 2.5) {
                c = Mix(colours.goldTop, colours.goldBottom, shade);
            } else if (d < 3.5) {
                c = colours.innerLine;
            }
            SetPixel(image, x, y, c);
        }
    }
}

// ---------------------------------------------------------------------------
// Menu panel

constexpr int OPTION_WIDTH = 100;
constexpr int OPTION_HEIGHT = 60;
constexpr std::array<std::string_view, 3> MENU_ENTRY_TEXTS = {"RESUME", "NEW GAME", "QUIT"};

// The panel: the title screen dimmed under a rounded frame with a gold rim.
void DrawMenuPanel(Image& image) {
    constexpr int W = OPTION_WIDTH, H = OPTION_HEIGHT;
    const Mask panel =
        Rasterise(W, H, [](double x, double y) { return IsInRoundRect(x, y, 0, 0, W, H, 6); });
    const PanelColours colours = {Rgb(8, 6, 16), Rgb(250, 214, 110), Rgb(180, 110, 30),
                                  Rgb(12, 8, 28)};
    DrawFramedPanel(image, panel, colours, [&](int x, int y, double shade) {
        return Mix(PixelAt(image, x, y), Mix(Rgb(20, 18, 50), Rgb(10, 8, 30), shade), 0.78);
    });
}

// The selected entry: a lit bar, bright text and arrows pointing at it.
void DrawSelectedEntry(Image& image, std::string_view text, int top) {
    constexpr int W = OPTION_WIDTH;
    const Mask bar = Rasterise(W, OPTION_HEIGHT, [&](double x, double y) {
        return IsInRoundRect(x, y, 6, top, W - 6, top + 14, 3);
    });
    for (int y = top; y < top + 14; ++y) {
        for (int x = 6; x < W - 6; ++x) {
            if (IsOn(bar, x, y)) {
                Colour c = Mix(Rgb(150, 96, 24), Rgb(92, 48, 10), (y - top) / 13.0);
                if (y == top) {
                    c = Rgb(226, 170, 70);
                }
                if (y == top + 13) {
                    c = Rgb(50, 24, 6);
                }
                SetPixel(image, x, y, c);
            }
        }
    }
    WriteText(image, (W - TextWidth(text)) / 2 - 1, top + 2, text, Rgb(255, 255, 236),
              Rgb(255, 226, 140), Rgb(40, 16, 2));
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 4; ++k) {
            for (int y = -3 + k; y <= 3 - k; ++y) {
                const int ax = side == 0 ? 10 + k : W - 11 - k;
                SetPixel(image, ax, top + 7 + y,
                         k == 3 || std::abs(y) == 3 - k ? Rgb(255, 250, 200) : Rgb(255, 210, 70));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Game-over banner

constexpr int GAME_OVER_WIDTH = 170;
constexpr int GAME_OVER_HEIGHT = 30;

// The dissolve never copies the picture's last column and row, so the panel
// leaves them black and stays whole on screen.
void DrawBannerPanel(Image& image) {
    constexpr int W = GAME_OVER_WIDTH, H = GAME_OVER_HEIGHT;
    const Mask frame = Rasterise(
        W, H, [](double x, double y) { return IsInRoundRect(x, y, 0, 0, W - 1, H - 1, 4.5); });
    const PanelColours colours = {Rgb(120, 26, 16), Rgb(255, 204, 96), Rgb(216, 112, 32),
                                  Rgb(40, 4, 4)};
    DrawFramedPanel(image, frame, colours, [](int, int, double shade) {
        return Mix(Rgb(56, 6, 8), Rgb(18, 0, 4), shade);
    });
}

// The words in tripled glyphs, one column bolder, centred on the panel.
Mask BannerLetters(std::string_view text) {
    constexpr int letterAdvance = 18, spaceAdvance = 12, top = 5;
    int total = 0;
    for (const char ch : text) {
        total += ch == ' ' ? spaceAdvance : letterAdvance;
    }
    total -= 2;
    int x = (GAME_OVER_WIDTH - 1 - total) / 2;
    Mask letters = MakeMask(GAME_OVER_WIDTH, GAME_OVER_HEIGHT);
    for (const char ch : text) {
        if (ch == ' ') {
            x += spaceAdvance;
            continue;
        }
        const Mask glyph = TripledGlyph(ch);
        for (int gy = 0; gy < glyph.height; ++gy) {
            for (int gx = 0; gx < glyph.width; ++gx) {
                if (IsOn(glyph, gx, gy)) {
                    SetCoverage(letters, x + gx, top + gy, 1.0);
                    SetCoverage(letters, x + gx + 1, top + gy, 1.0);
                }
            }
        }
        x += letterAdvance;
    }
    return letters;
}

void DrawBannerText(Image& image) {
    const RaisedShape letters = RaiseShape(BannerLetters("GAME OVER"), 4, 1.6, 1.0);
    PaintShape(image, letters, Rgb(24, 0, 0), [](int, int y, double, double light) {
        const double t = (y - 5) / 20.0;
        const Colour c = t < 0.5 ? Mix(Rgb(255, 246, 150), Rgb(252, 168, 40), t * 2)
                                 : Mix(Rgb(252, 168, 40), Rgb(220, 52, 20), t * 2 - 1);
        return c * (0.7 + 0.3 * light);
    });
}

}  // namespace

Image BackgroundPicture() {
    Image image = MakeImage(SCREEN_WIDTH, SCREEN_HEIGHT, COLOUR_GUTTER);
    image.dither = true;
    DrawGutters(image);
    // pillars between the lanes, and half pillars at the sides
    for (int column = 0; column <= BOARD_COLUMNS; ++column) {
        DrawPillar(image, BoardColumnX(column) - 12);
    }
    for (int column = 0; column < BOARD_COLUMNS; ++column) {
        DrawLane(image, BoardColumnX(column));
    }
    DrawStatusStrip(image);
    return image;
}

Image ElementPicture(int kind) {
    Image image = MakeImage(TILE_WIDTH, TILE_HEIGHT, COLOUR_LANE);
    DrawOver(image, ElementTile(kind, TILE_WIDTH, TILE_HEIGHT, 1.0), 0, 0);
    return image;
}

Image ShieldPicture() {
    return Shield(TILE_HEIGHT);
}

Image CursorPicture(int phase) {
    Image image = MakeImage(PAIR_WIDTH, TILE_HEIGHT, COLOUR_LANE);
    const double shrink = phase;  // the arrows are one pixel smaller in the second phase
    auto bracket = [&](double x, double y) {
        if (x > 12) {
            return false;
        }
        const bool bar = x >= 1 && x < 4 && y >= 1 && y < TILE_HEIGHT - 1;
        const bool arms = x >= 1 && x < 10 &&
                          ((y >= 1 && y < 4) || (y >= TILE_HEIGHT - 4 && y < TILE_HEIGHT - 1));
        const double tip = 11.5 - shrink;
        const double cy = TILE_HEIGHT / 2.0;
        const bool arrow = x >= 5.5 + shrink && x <= tip && std::abs(y - cy) <= (tip - x) * 0.95;
        return bar || arms || arrow;
    };
    const Mask shape = Rasterise(PAIR_WIDTH, TILE_HEIGHT, [&](double x, double y) {
        return bracket(x, y) || bracket(PAIR_WIDTH - x, y);
    });
    const Colour top = phase == 0 ? Rgb(255, 248, 180) : Rgb(236, 184, 72);
    const Colour bottom = phase == 0 ? Rgb(248, 188, 40) : Rgb(188, 112, 24);
    PaintShape(image, RaiseShape(shape, 4, 1.5, 1.0), Rgb(20, 12, 4),
               [&](int, int y, double, double light) {
                   return Mix(top, bottom, y / (TILE_HEIGHT - 1.0)) * (0.75 + 0.25 * light);
               });
    return image;
}

Image GameOverPicture() {
    Image image = MakeImage(GAME_OVER_WIDTH, GAME_OVER_HEIGHT, Rgb(0, 0, 0));
    DrawBannerPanel(image);
    DrawBannerText(image);
    return image;
}

Image SplashPicture() {
    Image image = MakeImage(SCREEN_WIDTH, SCREEN_HEIGHT);
    image.dither = true;
    DrawNightSky(image);
    DrawStars(image);
    DrawRidge(image);
    DrawTitle(image);
    const std::string_view subtitle = "A PUZZLE OF FOUR ELEMENTS";
    WriteText(image, (SCREEN_WIDTH - TextWidth(subtitle)) / 2 - 1, 80, subtitle, Rgb(220, 214, 255),
              Rgb(170, 160, 230), Rgb(8, 4, 20));
    DrawDivider(image, 98);
    DrawMotifsBesideMenu(image);
    return image;
}

Image OptionPicture(const Image& splash, int selected) {
    Image image = Crop(splash, MENU_OPTION_X, MENU_OPTION_Y, OPTION_WIDTH, OPTION_HEIGHT);
    DrawMenuPanel(image);
    for (int entry = 0; entry < static_cast<int>(MENU_ENTRY_TEXTS.size()); ++entry) {
        const int top = 7 + 16 * entry;
        const std::string_view text = MENU_ENTRY_TEXTS[static_cast<std::size_t>(entry)];
        if (entry == selected) {
            DrawSelectedEntry(image, text, top);
        } else {
            WriteText(image, (OPTION_WIDTH - TextWidth(text)) / 2 - 1, top + 2, text,
                      Rgb(132, 136, 184), Rgb(104, 106, 156), std::nullopt);
        }
    }
    return image;
}

Image FontPicture() {
    constexpr int rows = (FONT_GLYPH_COUNT + FONT_GLYPHS_PER_ROW - 1) / FONT_GLYPHS_PER_ROW;
    Image image =
        MakeImage(FONT_GLYPHS_PER_ROW * FONT_GLYPH_WIDTH, rows * FONT_GLYPH_HEIGHT, COLOUR_STRIP);
    for (int k = 0; k < FONT_GLYPH_COUNT; ++k) {
        const char ch = static_cast<char>(FONT_FIRST_CODE + k);
        WriteText(image, FONT_GLYPH_WIDTH * (k % FONT_GLYPHS_PER_ROW),
                  FONT_GLYPH_HEIGHT * (k / FONT_GLYPHS_PER_ROW), std::string_view(&ch, 1),
                  COLOUR_FONT_TOP, COLOUR_FONT_BOTTOM, COLOUR_FONT_SHADOW);
    }
    return image;
}

Image IconPicture() {
    constexpr int size = 64;
    Image image = MakeImage(size, size);
    const Mask shape = Rasterise(
        size, size, [](double x, double y) { return IsInRoundRect(x, y, 1, 1, 63, 63, 11); });
    const std::vector<double> distances = EdgeDistances(shape, 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = PixelIndex(image, x, y);
            image.alpha[i] = CoverageAt(shape, x, y);
            const double d = distances[i];
            Colour c = Mix(Rgb(52, 56, 100), Rgb(20, 18, 44), y / 63.0);
            if (CoverageAt(shape, x, y) < 1.0 || d < 1.5) {
                c = Rgb(12, 10, 24);
            } else if (d < 3.5) {
                c = Mix(Rgb(252, 220, 120), Rgb(190, 118, 32), y / 63.0);
            }
            SetPixel(image, x, y, c);
        }
    }
    // a fire and water pair with its clasp
    const int tileWidth = 27, tileHeight = 40, top = 12;
    DrawOver(image, ElementTile(ELEMENT_FIRE, tileWidth, tileHeight, 1.35), size / 2 - tileWidth,
             top);
    DrawOver(image, ElementTile(ELEMENT_WATER, tileWidth, tileHeight, 1.35), size / 2, top);
    DrawOver(image, Shield(tileHeight), 28, top);
    return image;
}
