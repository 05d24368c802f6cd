// make_pictures: draws every picture TALVEN uses and writes them into a folder.
//
//   make_pictures OUTDIR
//
// Everything here is drawn by code: shapes are inside-tests sampled on a
// 4x4 grid per pixel, shading comes from distance-to-edge bevels, and the
// 8x10 font is the bit pattern table below. Output is deterministic: no
// clock, no system random source, only a fixed xorshift seed and math that
// is exactly rounded (+ - * / sqrt), so the files are the same byte for byte
// on every run.
//
// BMP files are 24-bit, uncompressed, bottom-up. The game converts them to
// RGB565 when it loads them, so every colour is snapped to the 565 grid here
// already (large gradients get an ordered dither instead of banding). The
// window icon is a PNG with stored (uncompressed) deflate blocks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/game_record.h"
#include "presentation/screen_layout.h"

namespace {

// ---------------------------------------------------------------------------
// Colours and images

struct Col {
    double r = 0, g = 0, b = 0;
};

constexpr Col rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0};
}

// The nearest colour that RGB565 can show exactly, for flat areas that must
// match between pictures (dithering leaves such colours untouched).
Col exact565(Col c) {
    auto level = [](double v, int bits) {
        const int levels = (1 << bits) - 1;
        int best = 0;
        double bestErr = 1e9;
        for (int q = 0; q <= levels; ++q) {
            const int e = bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
            const double err = std::abs(e / 255.0 - v);
            if (err < bestErr) {
                bestErr = err;
                best = e;
            }
        }
        return best / 255.0;
    };
    return {level(c.r, 5), level(c.g, 6), level(c.b, 5)};
}
Col operator+(Col a, Col b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Col operator*(Col a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Col mix(Col a, Col b, double t) {
    return a * (1.0 - t) + b * t;
}
double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

struct Img {
    int w = 0, h = 0;
    std::vector<Col> px;
    std::vector<double> alpha;  // only the PNG writer looks at this
    bool dither = false;        // ordered dither when snapping to RGB565

    Img(int width, int height, Col fill = {})
        : w(width),
          h(height),
          px(static_cast<size_t>(width * height), fill),
          alpha(static_cast<size_t>(width * height), 1.0) {}
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    size_t idx(int x, int y) const { return static_cast<size_t>(y * w + x); }
    Col get(int x, int y) const { return px[idx(x, y)]; }
    void set(int x, int y, Col c) {
        if (in(x, y))
            px[idx(x, y)] = c;
    }
    void blend(int x, int y, Col c, double a) {
        if (in(x, y))
            px[idx(x, y)] = mix(px[idx(x, y)], c, clamp01(a));
    }
    void fill(int x0, int y0, int fw, int fh, Col c) {
        for (int y = y0; y < y0 + fh; ++y)
            for (int x = x0; x < x0 + fw; ++x)
                set(x, y, c);
    }
    // Copies src with its alpha over this image.
    void draw(const Img& src, int ox, int oy) {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                blend(ox + x, oy + y, src.get(x, y), src.alpha[src.idx(x, y)]);
    }
    Img crop(int x0, int y0, int cw, int ch) const {
        Img out(cw, ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                if (in(x0 + x, y0 + y))
                    out.set(x, y, get(x0 + x, y0 + y));
        return out;
    }
};

// ---------------------------------------------------------------------------
// Small deterministic helpers

struct XorShift {
    uint32_t s;
    explicit XorShift(uint32_t seed) : s(seed) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    double unit() { return (next() >> 8) / 16777216.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Hash of a lattice point, in [0, 1).
double hash2(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffff) / 16777216.0;
}

constexpr double kPi = 3.14159265358979323846;

// Sine from a short polynomial, so results never depend on the C library.
double sine(double x) {
    const double tau = 2 * kPi;
    x -= tau * std::floor(x / tau + 0.5);  // now in [-pi, pi]
    if (x > kPi / 2)
        x = kPi - x;
    if (x < -kPi / 2)
        x = -kPi - x;
    const double x2 = x * x;
    return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110)))));
}

// ---------------------------------------------------------------------------
// Coverage masks, distance fields and bevel lighting

using Inside = std::function<bool(double, double)>;

struct Mask {
    int w = 0, h = 0;
    std::vector<double> cov;
    Mask(int width, int height)
        : w(width), h(height), cov(static_cast<size_t>(width * height), 0.0) {}
    double get(int x, int y) const {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0 : cov[static_cast<size_t>(y * w + x)];
    }
    bool on(int x, int y) const { return get(x, y) >= 0.5; }
    void put(int x, int y, double v) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            cov[static_cast<size_t>(y * w + x)] = v;
    }
};

// Samples an inside-test on a 4x4 grid in every pixel.
Mask raster(int w, int h, const Inside& inside) {
    Mask m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int hits = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    if (inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0))
                        ++hits;
            m.put(x, y, hits / 16.0);
        }
    return m;
}

// Pixels that are off but have an on pixel within the given radius.
Mask ring(const Mask& m, double radius) {
    Mask out(m.w, m.h);
    const int r = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (m.on(x, y))
                continue;
            bool near = false;
            for (int dy = -r; dy <= r && !near; ++dy)
                for (int dx = -r; dx <= r && !near; ++dx)
                    if (dx * dx + dy * dy <= radius * radius + 0.01 && m.on(x + dx, y + dy))
                        near = true;
            if (near)
                out.put(x, y, 1.0);
        }
    return out;
}

// For every on pixel: distance to the nearest off pixel (outside the mask
// counts as off), capped at limit.
std::vector<double> distanceInside(const Mask& m, int limit) {
    std::vector<double> d(static_cast<size_t>(m.w * m.h), 0.0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (!m.on(x, y))
                continue;
            double best = limit;
            for (int dy = -limit; dy <= limit; ++dy)
                for (int dx = -limit; dx <= limit; ++dx) {
                    const double dd = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                    if (dd < best && !m.on(x + dx, y + dy))
                        best = dd;
                }
            d[static_cast<size_t>(y * m.w + x)] = best;
        }
    return d;
}

// Light factor per pixel for a shape raised as a bevel of the given width:
// 1 on flat parts, brighter on slopes facing the upper left, darker on the
// others.
std::vector<double> bevelLight(const Mask& m, const std::vector<double>& dist, double width) {
    const double lx = -0.55, ly = -0.70, lz = 0.85;
    const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    auto height = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= m.w || y >= m.h)
            return 0.0;
        return std::min(dist[static_cast<size_t>(y * m.w + x)], width);
    };
    std::vector<double> out(dist.size(), 1.0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) {
            if (!m.on(x, y))
                continue;
            const double gx = (height(x + 1, y) - height(x - 1, y)) / 2;
            const double gy = (height(x, y + 1) - height(x, y - 1)) / 2;
            const double nl = std::sqrt(gx * gx + gy * gy + 1);
            const double lam = (-gx * lx - gy * ly + lz) / (nl * ll);
            out[static_cast<size_t>(y * m.w + x)] = std::max(0.0, lam / (lz / ll));
        }
    return out;
}

bool inRoundRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    if (x < x0 || y < y0 || x > x1 || y > y1)
        return false;
    const double cx = std::clamp(x, x0 + r, x1 - r);
    const double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// ---------------------------------------------------------------------------
// The 8x10 font. Each glyph is 5 columns wide; the rows listed start at
// cell row 1 (capitals use rows 1..7, descenders reach row 9). In the font
// picture a glyph sits at cell column 1 and casts a shadow one pixel down
// and right.

constexpr std::array<const char*, 95> kGlyphs = {{
    /* ' ' */ "",
    /* '!' */ "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",
    /* '"' */ ".#.#. .#.#. .#.#.",
    /* '#' */ ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",
    /* '$' */ "..#.. .#### #.#.. .###. ..#.# ####. ..#..",
    /* '%' */ "##... ##..# ...#. ..#.. .#... #..## ...##",
    /* '&' */ ".##.. #..#. #.#.. .#... #.#.# #..#. .##.#",
    /* ''' */ "..#.. ..#.. .#...",
    /* '(' */ "...#. ..#.. .#... .#... .#... ..#.. ...#.",
    /* ')' */ ".#... ..#.. ...#. ...#. ...#. ..#.. .#...",
    /* '*' */ "..... ..#.. #.#.# .###. #.#.# ..#..",
    /* '+' */ "..... ..#.. ..#.. ##### ..#.. ..#..",
    /* ',' */ "..... ..... ..... ..... ..... .##.. .##.. ..#.. .#...",
    /* '-' */ "..... ..... ..... ##### ",
    /* '.' */ "..... ..... ..... ..... ..... .##.. .##..",
    /* '/' */ "....# ....# ...#. ..#.. .#... #.... #....",
    /* '0' */ ".###. #...# #..## #.#.# ##..# #...# .###.",
    /* '1' */ "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
    /* '2' */ ".###. #...# ....# ...#. ..#.. .#... #####",
    /* '3' */ "##### ...#. ..#.. ...#. ....# #...# .###.",
    /* '4' */ "...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    /* '5' */ "##### #.... ####. ....# ....# #...# .###.",
    /* '6' */ "..##. .#... #.... ####. #...# #...# .###.",
    /* '7' */ "##### ....# ...#. ..#.. .#... .#... .#...",
    /* '8' */ ".###. #...# #...# .###. #...# #...# .###.",
    /* '9' */ ".###. #...# #...# .#### ....# ...#. .##..",
    /* ':' */ "..... .##.. .##.. ..... .##.. .##..",
    /* ';' */ "..... .##.. .##.. ..... .##.. .##.. ..#.. .#...",
    /* '<' */ "...#. ..#.. .#... #.... .#... ..#.. ...#.",
    /* '=' */ "..... ..... ##### ..... #####",
    /* '>' */ ".#... ..#.. ...#. ....# ...#. ..#.. .#...",
    /* '?' */ ".###. #...# ....# ...#. ..#.. ..... ..#..",
    /* '@' */ ".###. #...# #.### #.#.# #.### #.... .####",
    /* 'A' */ ".###. #...# #...# ##### #...# #...# #...#",
    /* 'B' */ "####. #...# #...# ####. #...# #...# ####.",
    /* 'C' */ ".###. #...# #.... #.... #.... #...# .###.",
    /* 'D' */ "###.. #..#. #...# #...# #...# #..#. ###..",
    /* 'E' */ "##### #.... #.... ####. #.... #.... #####",
    /* 'F' */ "##### #.... #.... ####. #.... #.... #....",
    /* 'G' */ ".###. #...# #.... #.### #...# #...# .####",
    /* 'H' */ "#...# #...# #...# ##### #...# #...# #...#",
    /* 'I' */ ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    /* 'J' */ "..### ...#. ...#. ...#. ...#. #..#. .##..",
    /* 'K' */ "#...# #..#. #.#.. ##... #.#.. #..#. #...#",
    /* 'L' */ "#.... #.... #.... #.... #.... #.... #####",
    /* 'M' */ "#...# ##.## #.#.# #.#.# #...# #...# #...#",
    /* 'N' */ "#...# #...# ##..# #.#.# #..## #...# #...#",
    /* 'O' */ ".###. #...# #...# #...# #...# #...# .###.",
    /* 'P' */ "####. #...# #...# ####. #.... #.... #....",
    /* 'Q' */ ".###. #...# #...# #...# #.#.# #..#. .##.#",
    /* 'R' */ "####. #...# #...# ####. #.#.. #..#. #...#",
    /* 'S' */ ".#### #.... #.... .###. ....# ....# ####.",
    /* 'T' */ "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    /* 'U' */ "#...# #...# #...# #...# #...# #...# .###.",
    /* 'V' */ "#...# #...# #...# #...# #...# .#.#. ..#..",
    /* 'W' */ "#...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    /* 'X' */ "#...# #...# .#.#. ..#.. .#.#. #...# #...#",
    /* 'Y' */ "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    /* 'Z' */ "##### ....# ...#. ..#.. .#... #.... #####",
    /* '[' */ ".###. .#... .#... .#... .#... .#... .###.",
    /* '\' */ "#.... #.... .#... ..#.. ...#. ....# ....#",
    /* ']' */ ".###. ...#. ...#. ...#. ...#. ...#. .###.",
    /* '^' */ "..#.. .#.#. #...#",
    /* '_' */ "..... ..... ..... ..... ..... ..... ..... #####",
    /* '`' */ ".#... ..#..",
    /* 'a' */ "..... ..... .###. ....# .#### #...# .####",
    /* 'b' */ "#.... #.... #.##. ##..# #...# #...# ####.",
    /* 'c' */ "..... ..... .###. #.... #.... #...# .###.",
    /* 'd' */ "....# ....# .##.# #..## #...# #...# .####",
    /* 'e' */ "..... ..... .###. #...# ##### #.... .###.",
    /* 'f' */ "..##. .#..# .#... ###.. .#... .#... .#...",
    /* 'g' */ "..... ..... .#### #...# #...# #...# .#### ....# .###.",
    /* 'h' */ "#.... #.... #.##. ##..# #...# #...# #...#",
    /* 'i' */ "..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
    /* 'j' */ "...#. ..... ..##. ...#. ...#. ...#. ...#. #..#. .##..",
    /* 'k' */ "#.... #.... #..#. #.#.. ##... #.#.. #..#.",
    /* 'l' */ ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    /* 'm' */ "..... ..... ##.#. #.#.# #.#.# #...# #...#",
    /* 'n' */ "..... ..... #.##. ##..# #...# #...# #...#",
    /* 'o' */ "..... ..... .###. #...# #...# #...# .###.",
    /* 'p' */ "..... ..... ####. #...# #...# #...# ####. #.... #....",
    /* 'q' */ "..... ..... .#### #...# #...# #...# .#### ....# ....#",
    /* 'r' */ "..... ..... #.##. ##..# #.... #.... #....",
    /* 's' */ "..... ..... .###. #.... .###. ....# ####.",
    /* 't' */ ".#... .#... ###.. .#... .#... .#..# ..##.",
    /* 'u' */ "..... ..... #...# #...# #...# #..## .##.#",
    /* 'v' */ "..... ..... #...# #...# #...# .#.#. ..#..",
    /* 'w' */ "..... ..... #...# #...# #.#.# #.#.# .#.#.",
    /* 'x' */ "..... ..... #...# .#.#. ..#.. .#.#. #...#",
    /* 'y' */ "..... ..... #...# #...# #...# #...# .#### ....# .###.",
    /* 'z' */ "..... ..... ##### ...#. ..#.. .#... #####",
    /* '{' */ "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#.",
    /* '|' */ "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    /* '}' */ ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#...",
    /* '~' */ "..... ..... .#... #.#.# ...#.",
}};

constexpr int kGlyphW = 5;
constexpr int kGlyphH = FONT_GLYPH_HEIGHT;

// Bit rows of a glyph, row 0 at the top of the 8x10 cell; bit 4 is the left column.
std::array<uint8_t, kGlyphH> glyphRows(char ch) {
    std::array<uint8_t, kGlyphH> rows{};
    const int code = static_cast<unsigned char>(ch);
    if (code < 32 || code > 126)
        return rows;
    std::string_view s = kGlyphs[static_cast<size_t>(code - 32)];
    int row = 1, col = 0;
    for (char c : s) {
        if (c == ' ') {
            ++row;
            col = 0;
            continue;
        }
        if (c == '#' && row < kGlyphH && col < kGlyphW)
            rows[static_cast<size_t>(row)] |= static_cast<uint8_t>(1u << (kGlyphW - 1 - col));
        ++col;
    }
    return rows;
}

bool glyphOn(char ch, int gx, int gy) {
    if (gx < 0 || gy < 0 || gx >= kGlyphW || gy >= kGlyphH)
        return false;
    return (glyphRows(ch)[static_cast<size_t>(gy)] >> (kGlyphW - 1 - gx)) & 1u;
}

// Writes text on 8 pixel steps like the game does; (x, y) is the top left of the first cell.
void drawText(Img& img, int x, int y, std::string_view text, Col top, Col bottom,
              const Col* shadow) {
    for (size_t i = 0; i < text.size(); ++i) {
        const int cx = x + FONT_GLYPH_WIDTH * static_cast<int>(i) + 1;
        for (int gy = 0; gy < kGlyphH; ++gy)
            for (int gx = 0; gx < kGlyphW; ++gx) {
                if (!glyphOn(text[i], gx, gy))
                    continue;
                if (shadow) {
                    img.set(cx + gx + 1, y + gy + 1, *shadow);
                }
            }
        for (int gy = 0; gy < kGlyphH; ++gy)
            for (int gx = 0; gx < kGlyphW; ++gx)
                if (glyphOn(text[i], gx, gy))
                    img.set(cx + gx, y + gy, mix(top, bottom, (gy - 1) / 6.0));
    }
}

int textWidth(std::string_view text) {
    return FONT_GLYPH_WIDTH * static_cast<int>(text.size()) - 2;
}

// Glyph bitmap scaled three times with the AdvMAME3x corner rules, which
// round the diagonals instead of leaving stairs.
Mask bigGlyph(char ch) {
    auto on = [&](int x, int y) { return glyphOn(ch, x, y + 1); };  // rows 1..7 only
    Mask m(kGlyphW * 3, 7 * 3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < kGlyphW; ++x) {
            const bool A = on(x - 1, y - 1), B = on(x, y - 1), C = on(x + 1, y - 1);
            const bool D = on(x - 1, y), E = on(x, y), F = on(x + 1, y);
            const bool G = on(x - 1, y + 1), H = on(x, y + 1), I = on(x + 1, y + 1);
            std::array<bool, 9> o{};
            o.fill(E);
            if (B != H && D != F) {
                o[0] = D == B ? D : E;
                o[1] = (D == B && E != C) || (B == F && E != A) ? B : E;
                o[2] = B == F ? F : E;
                o[3] = (D == B && E != G) || (D == H && E != A) ? D : E;
                o[5] = (B == F && E != I) || (H == F && E != C) ? F : E;
                o[6] = D == H ? D : E;
                o[7] = (D == H && E != I) || (H == F && E != G) ? H : E;
                o[8] = H == F ? F : E;
            }
            for (int k = 0; k < 9; ++k)
                m.put(x * 3 + k % 3, y * 3 + k / 3, o[static_cast<size_t>(k)] ? 1.0 : 0.0);
        }
    return m;
}

// ---------------------------------------------------------------------------
// Palette shared by several pictures

const Col kStrip = exact565(rgb(24, 28, 56));  // status strip and font background
const Col kFontTop = rgb(250, 246, 232);       // glyph colour, top rows
const Col kFontBottom = rgb(232, 214, 160);
const Col kFontShadow = rgb(6, 6, 16);
const Col kLane = exact565(rgb(40, 44, 76));  // empty cell slot inside a column lane
const Col kGutter = rgb(18, 18, 34);

// An element fills one half of a pair; the cursor and the lanes are a pair wide.
constexpr int kTileW = PAIR_SECOND_HALF_X;
constexpr int kTileH = 28;  // leaves a 4 pixel gap between rows
constexpr int kPairW = 2 * kTileW;

// ---------------------------------------------------------------------------
// Element motifs, in "base units": one unit is one pixel of the in-game 24x28
// tile, measured from the tile centre. Bigger renders just scale the units.

// A flame tongue: a round bottom at (cx, cy) narrowing to a tip at (tx, ty).
bool tongue(double u, double v, double cx, double cy, double r, double tx, double ty) {
    const double du = u - cx, dv = v - cy;
    if (du * du + dv * dv <= r * r)
        return true;
    if (v < ty || v > cy)
        return false;
    const double t = (v - ty) / (cy - ty);  // 0 at the tip
    const double axis = cx + (tx - cx) * (1 - t) * (1 - t);
    const double half = r * t * std::sqrt(t);
    return std::abs(u - axis) <= half;
}

bool fireInside(double u, double v) {
    return tongue(u, v, 0.0, 3.5, 6.5, 1.0, -11.0) || tongue(u, v, -3.5, 6.0, 4.2, -7.0, -3.0) ||
           tongue(u, v, 3.6, 6.3, 4.2, 7.0, -1.5);
}
bool fireCore(double u, double v) {
    return tongue(u, v, 0.0, 6.0, 3.0, -0.5, -2.5);
}

constexpr double kWaterR = 8.5;
bool waterInside(double u, double v) {
    return u * u + v * v <= kWaterR * kWaterR;
}
double waterWave(double u) {
    return 0.8 + 1.1 * sine(u * 0.75 + 0.6);
}

bool earthInside(double u, double v) {
    return inRoundRect(u, v, -8.5, -8.5, 8.5, 8.5, 2.2);
}
double earthGrass(double u) {
    const int k = static_cast<int>(std::floor(u + 8.5));
    return -4.5 + ((k % 3 == 1) ? 1.0 : 0.0) + ((k % 5 == 3) ? -0.8 : 0.0);
}

constexpr double kAirW = 9.0, kAirH = 11.5;
bool airInside(double u, double v) {
    return std::abs(u) / kAirW + std::abs(v) / kAirH <= 1.0;
}

bool motifInside(int kind, double u, double v) {
    switch (kind) {
        case 0:
            return fireInside(u, v);
        case 1:
            return waterInside(u, v);
        case 2:
            return earthInside(u, v);
        default:
            return airInside(u, v);
    }
}

const std::array<Col, 4> kTileColour = {rgb(100, 30, 28), rgb(26, 50, 108), rgb(40, 76, 44),
                                        rgb(84, 74, 120)};
const std::array<Col, 4> kMotifOutline = {rgb(40, 6, 4), rgb(6, 14, 48), rgb(30, 18, 8),
                                          rgb(44, 34, 14)};

// Colour of a motif pixel. d is the distance to the motif edge in output
// pixels, light the bevel factor, s the scale (output pixels per unit).
Col motifColour(int kind, double u, double v, double d, double light, double s) {
    const double t = d / s;
    switch (kind) {
        case 0: {
            if (fireCore(u, v))
                return rgb(255, 244, 168);
            Col c = t < 1.3 ? rgb(216, 44, 16) : (t < 2.5 ? rgb(248, 124, 24) : rgb(252, 200, 44));
            if (v < -4 && t < 1.3)
                c = rgb(232, 72, 20);
            return c * (0.85 + 0.15 * light);
        }
        case 1: {
            const double nx = u / kWaterR, ny = v / kWaterR;
            const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
            const double lx = -0.45, ly = -0.6, lz = 0.66;
            const double diff =
                clamp01((nx * lx + ny * ly + nz * lz) / std::sqrt(lx * lx + ly * ly + lz * lz));
            const double wave = waterWave(u);
            Col c = v < wave ? mix(rgb(30, 80, 190), rgb(96, 180, 250), diff)
                             : mix(rgb(14, 40, 140), rgb(40, 120, 228), diff);
            if (std::abs(v - wave) < 0.7)
                c = mix(c, rgb(176, 232, 255), 0.85);
            const double hx = u + 3.2, hy = v + 3.6;
            const double hd = hx * hx * 1.3 + hy * hy;
            if (hd < 2.2)
                return rgb(255, 255, 255);
            if (hd < 5.0)
                c = mix(c, rgb(220, 244, 255), 0.6);
            return c;
        }
        case 2: {
            const int cu = static_cast<int>(std::floor(u + 9)),
                      cv = static_cast<int>(std::floor(v + 9));
            Col c;
            if (v < earthGrass(u)) {
                c = v < -7 ? rgb(150, 220, 80) : rgb(92, 176, 52);
            } else {
                c = rgb(156, 100, 54);
                const double n = hash2(cu, cv, 7);
                if (n < 0.14)
                    c = rgb(112, 68, 36);
                else if (n > 0.93)
                    c = rgb(196, 144, 88);
                // a jagged crack running down from the grass
                static constexpr std::array<double, 12> jag = {0, 1, 1, 2, 1, 1, 0, 0, 1, 2, 2, 3};
                const int row = static_cast<int>(std::floor(v + 3));
                if (row >= 0 && row < 12 &&
                    std::abs(u - 1.0 - jag[static_cast<size_t>(row)]) < 0.55)
                    c = rgb(78, 44, 22);
            }
            return c * light;
        }
        default: {
            // faceted crystal: each quarter catches the light differently
            const double in = std::abs(u) / (kAirW * 0.42) + std::abs(v) / (kAirH * 0.42);
            if (in <= 1.0)
                return rgb(255, 255, 240);
            Col c;
            if (u < 0 && v < 0)
                c = rgb(255, 250, 210);
            else if (u >= 0 && v < 0)
                c = rgb(244, 230, 150);
            else if (u < 0)
                c = rgb(228, 210, 130);
            else
                c = rgb(196, 170, 88);
            if (t < 1.2)
                c = c * 0.86;
            return c;
        }
    }
}

// Draws a motif centred at (cx, cy) in pixel coordinates, s pixels per unit,
// with an outline ow pixels thick.
void drawMotif(Img& img, int kind, double cx, double cy, double s, double ow, bool dropShadow) {
    const Mask m = raster(img.w, img.h, [&](double x, double y) {
        return motifInside(kind, (x - cx) / s, (y - cy) / s);
    });
    const std::vector<double> dist = distanceInside(m, 8);
    const std::vector<double> light = bevelLight(m, dist, 2.5 * s);
    const Mask edge = ring(m, ow);
    if (dropShadow) {
        const int off = std::max(1, static_cast<int>(s + 0.5));
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if ((m.on(x - off, y - off) || edge.on(x - off, y - off)) && !m.on(x, y) &&
                    !edge.on(x, y))
                    img.set(x, y, img.get(x, y) * 0.62);
    }
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            if (edge.on(x, y))
                img.set(x, y, kMotifOutline[static_cast<size_t>(kind)]);
            if (!m.on(x, y))
                continue;
            const size_t i = static_cast<size_t>(y * img.w + x);
            img.set(
                x, y,
                motifColour(kind, (x + 0.5 - cx) / s, (y + 0.5 - cy) / s, dist[i], light[i], s));
        }
}

// An element tile: rounded, bevelled, in the element's own colour, motif in
// the middle. Pixels outside the rounded corners get alpha 0.
Img elementTile(int kind, int w, int h, double s) {
    Img img(w, h);
    const Col base = kTileColour[static_cast<size_t>(kind)];
    const double r = s < 1.2 ? 2.0 : 3.5;
    const Mask tile =
        raster(w, h, [&](double x, double y) { return inRoundRect(x, y, 0, 0, w, h, r); });
    const int ow = s < 1.2 ? 1 : 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!tile.on(x, y)) {
                img.alpha[img.idx(x, y)] = 0.0;
                continue;
            }
            // distance from the edge in whole pixels, and which side is closest
            const int dl = x, dr = w - 1 - x, dt = y, db = h - 1 - y;
            const int dmin = std::min(std::min(dl, dr), std::min(dt, db));
            bool edgeOut = dmin < ow;
            for (int k = 1; k <= ow && !edgeOut; ++k)
                if (!tile.on(x - k, y) || !tile.on(x + k, y) || !tile.on(x, y - k) ||
                    !tile.on(x, y + k) || !tile.on(x - k, y - k) || !tile.on(x + k, y + k) ||
                    !tile.on(x - k, y + k) || !tile.on(x + k, y - k))
                    edgeOut = true;
            Col c;
            if (edgeOut) {
                c = base * 0.28;
            } else if (dmin < 2 * ow) {
                const bool lit = (dt == dmin || dl == dmin) && !(db == dmin || dr == dmin);
                c = lit ? mix(base, rgb(255, 255, 255), 0.28) : base * 0.62;
            } else {
                c = base * (1.12 - 0.24 * y / h);
            }
            img.set(x, y, c);
        }
    drawMotif(img, kind, w / 2.0, h / 2.0, s, ow, true);
    // the motif must not paint over the rounded corners
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!tile.on(x, y))
                img.alpha[img.idx(x, y)] = 0.0;
    return img;
}

// Metal clasp that covers the seam between the two halves of a pair.
Img shield(int h) {
    Img img(8, h);
    const std::array<Col, 8> steel = {rgb(14, 14, 22),    rgb(92, 100, 124),  rgb(168, 178, 200),
                                      rgb(232, 238, 248), rgb(196, 204, 222), rgb(140, 148, 172),
                                      rgb(84, 90, 112),   rgb(14, 14, 22)};
    const std::array<Col, 8> brass = {rgb(14, 14, 22),    rgb(132, 84, 24),  rgb(208, 156, 52),
                                      rgb(252, 228, 128), rgb(236, 188, 76), rgb(184, 124, 36),
                                      rgb(116, 72, 16),   rgb(14, 14, 22)};
    const int cap = std::max(4, h / 7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 8; ++x) {
            Col c = (y < cap || y >= h - cap) ? brass[static_cast<size_t>(x)]
                                              : steel[static_cast<size_t>(x)];
            if (y == 0 || y == h - 1)
                c = rgb(14, 14, 22);
            if ((y == cap || y == h - cap - 1) && x > 0 && x < 7)
                c = rgb(40, 36, 44);
            img.set(x, y, c);
        }
    // rivet in the middle
    const double cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 1; x < 7; ++x) {
            const double dx = x + 0.5 - 4.0, dy = y + 0.5 - cy;
            const double rr = dx * dx + dy * dy;
            if (rr <= 2.3 * 2.3) {
                Col c = rr > 1.3 * 1.3 ? rgb(40, 42, 56) : rgb(150, 158, 180);
                if (rr <= 1.3 * 1.3 && dx < 0 && dy < 0)
                    c = rgb(255, 255, 255);
                img.set(x, y, c);
            }
        }
    return img;
}

Img elementPicture(int kind) {
    Img out(kTileW, kTileH, kLane);
    out.draw(elementTile(kind, kTileW, kTileH, 1.0), 0, 0);
    return out;
}

// ---------------------------------------------------------------------------
// Cursor: two brackets with arrows that frame the cell; the carried element
// covers the middle 24 columns.

Img cursor(int phase) {
    Img img(kPairW, kTileH, kLane);
    const double shrink = phase;  // the arrows are one pixel smaller in the second phase
    auto bracket = [&](double x, double y) {
        if (x > 12)
            return false;
        const bool bar = x >= 1 && x < 4 && y >= 1 && y < kTileH - 1;
        const bool arms =
            x >= 1 && x < 10 && ((y >= 1 && y < 4) || (y >= kTileH - 4 && y < kTileH - 1));
        const double tip = 11.5 - shrink;
        const double cy = kTileH / 2.0;
        const bool arrow = x >= 5.5 + shrink && x <= tip && std::abs(y - cy) <= (tip - x) * 0.95;
        return bar || arms || arrow;
    };
    const Mask m = raster(kPairW, kTileH, [&](double x, double y) {
        return bracket(x, y) || bracket(kPairW - x, y);
    });
    const std::vector<double> dist = distanceInside(m, 4);
    const std::vector<double> light = bevelLight(m, dist, 1.5);
    const Mask edge = ring(m, 1.0);
    const Col top = phase == 0 ? rgb(255, 248, 180) : rgb(236, 184, 72);
    const Col bottom = phase == 0 ? rgb(248, 188, 40) : rgb(188, 112, 24);
    for (int y = 0; y < kTileH; ++y)
        for (int x = 0; x < kPairW; ++x) {
            if (edge.on(x, y))
                img.set(x, y, rgb(20, 12, 4));
            if (!m.on(x, y))
                continue;
            const size_t i = static_cast<size_t>(y * kPairW + x);
            img.set(x, y, mix(top, bottom, y / (kTileH - 1.0)) * (0.75 + 0.25 * light[i]));
        }
    return img;
}

// ---------------------------------------------------------------------------
// Play background

constexpr int kBoardTop = BoardRowY(BOARD_ROWS - 1);

int laneX(int c) {
    return BoardColumnX(c);
}
int rowY(int r) {
    return BoardRowY(r);
}

Img background() {
    Img img(SCREEN_WIDTH, SCREEN_HEIGHT, kGutter);
    img.dither = true;
    // stone texture in the gutters: soft blotches plus fine grain
    for (int y = kBoardTop - 3; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double n = hash2(x / 3, y / 3, 11) * 0.6 + hash2(x, y, 12) * 0.4;
            Col c = kGutter * (0.9 + 0.22 * n);
            img.set(x, y, mix(c, rgb(30, 22, 52), 0.5 * y / 240.0));
        }
    // carved pillars between the lanes (and half pillars at the sides)
    for (int c = 0; c <= BOARD_COLUMNS; ++c) {
        const int px = laneX(c) - 12;  // pillar spans px .. px+7
        for (int y = kBoardTop; y < SCREEN_HEIGHT; ++y)
            for (int x = px; x < px + 8; ++x) {
                if (x < 0 || x >= SCREEN_WIDTH)
                    continue;
                const int k = x - px;
                Col base = mix(rgb(44, 42, 72), rgb(52, 40, 76), y / 240.0);
                Col col =
                    k == 0 ? base * 1.35 : (k == 7 ? base * 0.55 : base * (1.0 + 0.04 * (3 - k)));
                img.set(x, y, col + rgb(2, 2, 2) * hash2(x, y, 13));
            }
        // studs at the row seams
        for (int r = 0; r < BOARD_ROWS; ++r) {
            const double sy = rowY(r) + kTileH + 2;
            if (sy >= SCREEN_HEIGHT)
                continue;
            for (int y = static_cast<int>(sy) - 3; y <= static_cast<int>(sy) + 3; ++y)
                for (int x = px; x < px + 8; ++x) {
                    if (x < 0 || x >= SCREEN_WIDTH)
                        continue;
                    const double dx = x + 0.5 - (px + 4), dy = y + 0.5 - sy;
                    const double rr = dx * dx + dy * dy;
                    if (rr <= 2.6 * 2.6)
                        img.set(x, y,
                                rr > 1.5 * 1.5
                                    ? rgb(20, 18, 34)
                                    : (dx + dy < 0 ? rgb(140, 130, 176) : rgb(92, 84, 132)));
                }
        }
    }
    // the lanes: flat slots so tiles and cursor sit on the same colour, with
    // darker grooves between rows
    for (int c = 0; c < BOARD_COLUMNS; ++c) {
        const int x0 = laneX(c);
        for (int y = kBoardTop - 1; y < SCREEN_HEIGHT; ++y) {
            img.set(x0 - 1, y, rgb(8, 8, 18));
            img.set(x0 + kPairW, y, rgb(8, 8, 18));
        }
        for (int x = x0 - 1; x <= x0 + kPairW; ++x)
            img.set(x, kBoardTop - 1, rgb(8, 8, 18));
        for (int y = kBoardTop; y < SCREEN_HEIGHT; ++y)
            for (int x = x0; x < x0 + kPairW; ++x)
                img.set(x, y, kLane);
        for (int r = 1; r < BOARD_ROWS; ++r) {
            const int gy = rowY(r) + kTileH;  // 4 pixel gap below each row
            for (int x = x0; x < x0 + kPairW; ++x) {
                img.set(x, gy, exact565(kLane * 0.84));
                img.set(x, gy + 1, exact565(kLane * 0.66));
                img.set(x, gy + 2, exact565(kLane * 0.78));
                img.set(x, gy + 3, exact565(kLane * 0.9));
            }
        }
        // faint light on the top of the lane
        for (int x = x0; x < x0 + kPairW; ++x)
            img.set(x, kBoardTop, exact565(mix(kLane, rgb(120, 124, 170), 0.25)));
    }
    // status strip
    img.fill(0, 0, SCREEN_WIDTH, STATUS_STRIP_HEIGHT, kStrip);
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        img.set(x, STATUS_STRIP_HEIGHT, exact565(mix(kStrip, rgb(160, 150, 220), 0.45)));
        img.set(x, STATUS_STRIP_HEIGHT + 1, rgb(6, 6, 14));
    }
    return img;
}

// ---------------------------------------------------------------------------
// Font picture: 14 glyphs per row, 8x10 cells, codes 32..126.

Img fontPicture() {
    constexpr int glyphs = static_cast<int>(kGlyphs.size());
    constexpr int rows = (glyphs + FONT_GLYPHS_PER_ROW - 1) / FONT_GLYPHS_PER_ROW;
    Img img(FONT_GLYPHS_PER_ROW * FONT_GLYPH_WIDTH, rows * FONT_GLYPH_HEIGHT, kStrip);
    for (int k = 0; k < glyphs; ++k) {
        const char ch = static_cast<char>(32 + k);
        drawText(img, FONT_GLYPH_WIDTH * (k % FONT_GLYPHS_PER_ROW),
                 FONT_GLYPH_HEIGHT * (k / FONT_GLYPHS_PER_ROW), std::string_view(&ch, 1), kFontTop,
                 kFontBottom, &kFontShadow);
    }
    return img;
}

// ---------------------------------------------------------------------------
// Game over banner, 170x30, shown on a screen that fades to black.

Img gameOver() {
    Img img(170, 30, rgb(0, 0, 0));
    // The dissolve never copies the picture's last column and row, so the panel
    // leaves them black and stays whole on screen.
    const Mask frame =
        raster(170, 30, [](double x, double y) { return inRoundRect(x, y, 0, 0, 169, 29, 4.5); });
    const std::vector<double> fd = distanceInside(frame, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 170; ++x) {
            if (!frame.on(x, y))
                continue;
            const double d = fd[static_cast<size_t>(y * 170 + x)];
            Col c = mix(rgb(56, 6, 8), rgb(18, 0, 4), y / 29.0);
            if (d < 1.5)
                c = rgb(120, 26, 16);
            else if (d < 2.5)
                c = mix(rgb(255, 204, 96), rgb(216, 112, 32), y / 29.0);
            else if (d < 3.5)
                c = rgb(40, 4, 4);
            img.set(x, y, c);
        }
    const std::string_view text = "GAME OVER";
    int total = 0;
    for (char ch : text)
        total += ch == ' ' ? 12 : 18;
    total -= 2;
    int x = (169 - total) / 2;
    Mask letters(170, 30);
    for (char ch : text) {
        if (ch == ' ') {
            x += 12;
            continue;
        }
        const Mask g = bigGlyph(ch);
        for (int gy = 0; gy < g.h; ++gy)
            for (int gx = 0; gx < g.w; ++gx)
                if (g.on(gx, gy)) {
                    letters.put(x + gx, 5 + gy, 1.0);  // one extra column makes the strokes bolder
                    letters.put(x + gx + 1, 5 + gy, 1.0);
                }
        x += 18;
    }
    const std::vector<double> dist = distanceInside(letters, 4);
    const std::vector<double> light = bevelLight(letters, dist, 1.6);
    const Mask edge = ring(letters, 1.0);
    for (int y = 0; y < 30; ++y)
        for (int xx = 0; xx < 170; ++xx) {
            if (edge.on(xx, y))
                img.set(xx, y, rgb(24, 0, 0));
            if (!letters.on(xx, y))
                continue;
            const double t = (y - 5) / 20.0;
            Col c = t < 0.5 ? mix(rgb(255, 246, 150), rgb(252, 168, 40), t * 2)
                            : mix(rgb(252, 168, 40), rgb(220, 52, 20), t * 2 - 1);
            img.set(xx, y, c * (0.7 + 0.3 * light[static_cast<size_t>(y * 170 + xx)]));
        }
    return img;
}

// ---------------------------------------------------------------------------
// Title screen

// The big title letters, each in its own box 48 units tall.
struct TitleLetter {
    double width;
    bool (*inside)(double, double);
};

bool letterT(double x, double y) {
    return (y < 10 && x < 38) || (x >= 14 && x < 24);
}
bool letterA(double x, double y) {
    const bool outer = x >= 14 - 0.2917 * y && x <= 26 + 0.2917 * y;
    const bool hole = x > 24.5 - 0.2917 * y && x < 15.5 + 0.2917 * y && !(y >= 27 && y < 36);
    return outer && !hole;
}
bool letterL(double x, double y) {
    return x < 11 || (y >= 38 && x < 32);
}
bool letterV(double x, double y) {
    const double yy = 48 - y;
    const bool outer = x >= 14 - 0.2917 * yy && x <= 26 + 0.2917 * yy;
    const bool hole = x > 24.5 - 0.2917 * yy && x < 15.5 + 0.2917 * yy;
    return outer && !hole;
}
bool letterE(double x, double y) {
    return x < 11 || (y < 10 && x < 32) || (y >= 19 && y < 29 && x < 27) || (y >= 38 && x < 32);
}
bool letterN(double x, double y) {
    if (x < 10.5 || x >= 27.5)
        return true;
    const double c = 5 + 28 * y / 48.0;
    return std::abs(x - c) < 6.5;
}

Img splash() {
    Img img(SCREEN_WIDTH, SCREEN_HEIGHT);
    img.dither = true;
    // night sky
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const double t = y / 239.0;
            Col c = t < 0.6 ? mix(rgb(6, 6, 26), rgb(34, 20, 70), t / 0.6)
                            : mix(rgb(34, 20, 70), rgb(70, 30, 70), (t - 0.6) / 0.4);
            // warm glow behind the title
            const double gx = (x - 160) / 150.0, gy = (y - 50) / 55.0;
            const double g = clamp01(1 - gx * gx - gy * gy);
            c = c + rgb(70, 40, 20) * (g * g);
            img.set(x, y, c);
        }
    // stars, kept out of the menu area and the title
    XorShift rng(0x7a1e5eedu);
    for (int i = 0; i < 90; ++i) {
        const int x = rng.below(SCREEN_WIDTH), y = rng.below(MENU_OPTION_Y);
        const double b = 0.35 + 0.65 * rng.unit();
        const bool big = rng.below(9) == 0;
        if (y > 14 && y < 92 && x > 26 && x < 294)
            continue;
        const Col c = mix(rgb(160, 170, 220), rgb(255, 250, 230), b);
        img.blend(x, y, c, b);
        if (big) {
            img.blend(x - 1, y, c, b * 0.5);
            img.blend(x + 1, y, c, b * 0.5);
            img.blend(x, y - 1, c, b * 0.5);
            img.blend(x, y + 1, c, b * 0.5);
        }
    }
    // ground: a dark ridge at the bottom
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const double ridge = 224 + 5 * sine(x * 0.031 + 1.0) + 3 * sine(x * 0.083 + 2.0);
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            if (y >= ridge)
                img.set(x, y, mix(rgb(22, 12, 32), rgb(8, 4, 14), (y - ridge) / 16.0));
    }

    // title letters with a gold bevel, dark outline and a drop shadow
    const std::array<TitleLetter, 6> word = {
        {{38, letterT}, {40, letterA}, {32, letterL}, {40, letterV}, {32, letterE}, {38, letterN}}};
    const double gap = 5;
    double total = -gap;
    for (const auto& l : word)
        total += l.width + gap;
    const double ox = std::floor((SCREEN_WIDTH - total) / 2), oy = 22;
    const Mask title = raster(SCREEN_WIDTH, 100, [&](double x, double y) {
        double lx = ox;
        if (y < oy || y >= oy + 48)
            return false;
        for (const auto& l : word) {
            if (x >= lx && x < lx + l.width)
                return l.inside(x - lx, y - oy);
            lx += l.width + gap;
        }
        return false;
    });
    const std::vector<double> dist = distanceInside(title, 6);
    const std::vector<double> light = bevelLight(title, dist, 4.0);
    const Mask edge1 = ring(title, 1.0);
    const Mask edge2 = ring(title, 2.2);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (title.on(x - 3, y - 4) || edge2.on(x - 3, y - 4))
                img.set(x, y, img.get(x, y) * 0.35);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (edge2.on(x, y))
                img.set(x, y, rgb(14, 6, 4));
            if (edge1.on(x, y))
                img.set(x, y, rgb(96, 44, 10));
            if (!title.on(x, y))
                continue;
            const size_t i = static_cast<size_t>(y * SCREEN_WIDTH + x);
            const double t = (y - oy) / 47.0;
            Col c = t < 0.45 ? mix(rgb(255, 248, 200), rgb(250, 204, 80), t / 0.45)
                             : mix(rgb(250, 204, 80), rgb(210, 110, 26), (t - 0.45) / 0.55);
            // a bright band across the upper third gives a polished look
            if (t > 0.28 && t < 0.34)
                c = mix(c, rgb(255, 255, 240), 0.5);
            img.set(x, y, c * (0.62 + 0.38 * light[i]));
        }

    // subtitle
    const std::string_view sub = "A PUZZLE OF FOUR ELEMENTS";
    const Col subShadow = rgb(8, 4, 20);
    drawText(img, (SCREEN_WIDTH - textWidth(sub)) / 2 - 1, 80, sub, rgb(220, 214, 255),
             rgb(170, 160, 230), &subShadow);

    // a row of the four element tiles as a divider, with gold rules either side
    const int ty = 98;
    for (int k = 0; k < 4; ++k)
        img.draw(elementTile(k, kTileW, kTileH, 1.0), 160 - 2 * 30 + 30 * k + 3, ty);
    for (int x = 24; x < 296; ++x) {
        if (x >= 96 && x < 224)
            continue;
        const double fade = x < 160 ? clamp01((x - 24) / 60.0) : clamp01((296 - x) / 60.0);
        img.blend(x, ty + 13, rgb(250, 210, 100), 0.9 * fade);
        img.blend(x, ty + 14, rgb(140, 80, 20), 0.9 * fade);
    }
    // diamonds at the inner ends of the rules
    for (int side = 0; side < 2; ++side) {
        const int cx = side == 0 ? 90 : 229;
        for (int y = -3; y <= 3; ++y)
            for (int x = -3; x <= 3; ++x)
                if (std::abs(x) + std::abs(y) <= 3)
                    img.set(cx + x, ty + 13 + y,
                            std::abs(x) + std::abs(y) == 3 ? rgb(60, 30, 8) : rgb(252, 220, 120));
    }

    // large element motifs either side of the menu, each on a soft halo
    const std::array<std::array<int, 2>, 4> spots = {
        {{32, 180}, {80, 184}, {240, 184}, {288, 180}}};
    const std::array<Col, 4> halo = {rgb(255, 96, 32), rgb(60, 140, 255), rgb(96, 200, 80),
                                     rgb(255, 240, 170)};
    for (int k = 0; k < 4; ++k) {
        const int cx = spots[static_cast<size_t>(k)][0], cy = spots[static_cast<size_t>(k)][1];
        for (int y = cy - 34; y <= cy + 34; ++y)
            for (int x = cx - 30; x <= cx + 30; ++x) {
                const double dx = (x - cx) / 28.0, dy = (y - cy) / 32.0;
                const double g = clamp01(1 - dx * dx - dy * dy);
                img.blend(x, y, halo[static_cast<size_t>(k)], 0.28 * g * g);
            }
        drawMotif(img, k, cx, cy, 1.7, 2, false);
    }
    return img;
}

// Menu panel over the title screen: all three entries, one of them lit.
Img option(const Img& title, int selected) {
    constexpr int W = 100, H = 60;
    Img img = title.crop(MENU_OPTION_X, MENU_OPTION_Y, W, H);
    const Mask panel =
        raster(W, H, [](double x, double y) { return inRoundRect(x, y, 0, 0, W, H, 6); });
    const std::vector<double> pd = distanceInside(panel, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!panel.on(x, y))
                continue;
            const double d = pd[static_cast<size_t>(y * W + x)];
            Col c = mix(img.get(x, y), mix(rgb(20, 18, 50), rgb(10, 8, 30), y / (H - 1.0)), 0.78);
            if (d < 1.5)
                c = rgb(8, 6, 16);
            else if (d < 2.5)
                c = mix(rgb(250, 214, 110), rgb(180, 110, 30), y / (H - 1.0));
            else if (d < 3.5)
                c = rgb(12, 8, 28);
            img.set(x, y, c);
        }
    const std::array<std::string_view, 3> entries = {"RESUME", "NEW GAME", "QUIT"};
    for (int i = 0; i < 3; ++i) {
        const int by = 7 + 16 * i;
        const std::string_view s = entries[static_cast<size_t>(i)];
        const int tx = (W - textWidth(s)) / 2 - 1;
        if (i == selected) {
            const Mask bar = raster(W, H, [&](double x, double y) {
                return inRoundRect(x, y, 6, by, W - 6, by + 14, 3);
            });
            for (int y = by; y < by + 14; ++y)
                for (int x = 6; x < W - 6; ++x)
                    if (bar.on(x, y)) {
                        Col c = mix(rgb(150, 96, 24), rgb(92, 48, 10), (y - by) / 13.0);
                        if (y == by)
                            c = rgb(226, 170, 70);
                        if (y == by + 13)
                            c = rgb(50, 24, 6);
                        img.set(x, y, c);
                    }
            const Col shadow = rgb(40, 16, 2);
            drawText(img, tx, by + 2, s, rgb(255, 255, 236), rgb(255, 226, 140), &shadow);
            // arrows pointing at the entry
            for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 4; ++k)
                    for (int y = -3 + k; y <= 3 - k; ++y) {
                        const int ax = side == 0 ? 10 + k : W - 11 - k;
                        img.set(ax, by + 7 + y,
                                k == 3 || std::abs(y) == 3 - k ? rgb(255, 250, 200)
                                                               : rgb(255, 210, 70));
                    }
        } else {
            drawText(img, tx, by + 2, s, rgb(132, 136, 184), rgb(104, 106, 156), nullptr);
        }
    }
    return img;
}

// ---------------------------------------------------------------------------
// Application icon, 64x64 with transparent corners.

Img icon() {
    Img img(64, 64);
    const Mask shape =
        raster(64, 64, [](double x, double y) { return inRoundRect(x, y, 1, 1, 63, 63, 11); });
    const std::vector<double> d = distanceInside(shape, 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const size_t i = img.idx(x, y);
            img.alpha[i] = shape.get(x, y);
            const double dd = d[i];
            Col c = mix(rgb(52, 56, 100), rgb(20, 18, 44), y / 63.0);
            if (shape.get(x, y) < 1.0 || dd < 1.5)
                c = rgb(12, 10, 24);
            else if (dd < 3.5)
                c = mix(rgb(252, 220, 120), rgb(190, 118, 32), y / 63.0);
            img.set(x, y, c);
        }
    const int tw = 27, th = 40, ty = 12;
    img.draw(elementTile(0, tw, th, 1.35), 32 - tw, ty);
    img.draw(elementTile(1, tw, th, 1.35), 32, ty);
    img.draw(shield(th), 28, ty);
    return img;
}

// ---------------------------------------------------------------------------
// File writers

// Snaps a channel to a 5 or 6 bit level and expands it back to 8 bits the
// way a 565 surface is shown. threshold 0.5 rounds; other values dither.
uint8_t snap(double v, int bits, double threshold) {
    const int levels = (1 << bits) - 1;
    auto expand = [&](int q) { return bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4); };
    const double v8 = clamp01(v) * 255.0;
    int q = 0;
    while (q < levels && expand(q + 1) <= v8 + 1e-9)
        ++q;
    if (q < levels) {
        const double frac = (v8 - expand(q)) / (expand(q + 1) - expand(q));
        if (frac > threshold)
            ++q;
    }
    return static_cast<uint8_t>(expand(q));
}

constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

std::array<uint8_t, 3> to565(const Img& img, int x, int y) {
    const double t =
        img.dither ? (kBayer[static_cast<size_t>((y & 3) * 4 + (x & 3))] + 0.5) / 16.0 : 0.5;
    const Col c = img.get(x, y);
    return {snap(c.r, 5, t), snap(c.g, 6, t), snap(c.b, 5, t)};
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
void put32be(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::vector<uint8_t> encodeBmp(const Img& img) {
    const uint32_t stride = (static_cast<uint32_t>(img.w) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * static_cast<uint32_t>(img.h);
    std::vector<uint8_t> b;
    b.reserve(54 + dataSize);
    b.push_back('B');
    b.push_back('M');
    put32(b, 54 + dataSize);  // file size
    put32(b, 0);              // reserved
    put32(b, 54);             // pixel data offset
    put32(b, 40);             // BITMAPINFOHEADER size
    put32(b, static_cast<uint32_t>(img.w));
    put32(b, static_cast<uint32_t>(img.h));  // positive: bottom-up rows
    put16(b, 1);                             // planes
    put16(b, 24);                            // bits per pixel
    put32(b, 0);                             // no compression
    put32(b, dataSize);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, 0);  // palette colours
    put32(b, 0);  // important colours
    for (int y = img.h - 1; y >= 0; --y) {
        for (int x = 0; x < img.w; ++x) {
            const auto c = to565(img, x, y);
            b.push_back(c[2]);
            b.push_back(c[1]);
            b.push_back(c[0]);
        }
        for (uint32_t p = static_cast<uint32_t>(img.w) * 3; p < stride; ++p)
            b.push_back(0);
    }
    return b;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body.data(), body.size()));
}

// RGBA PNG; the zlib stream holds stored deflate blocks only.
std::vector<uint8_t> encodePng(const Img& img) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < img.w; ++x) {
            const Col c = img.get(x, y);
            const double a = img.alpha[img.idx(x, y)];
            raw.push_back(static_cast<uint8_t>(clamp01(c.r) * 255 + 0.5));
            raw.push_back(static_cast<uint8_t>(clamp01(c.g) * 255 + 0.5));
            raw.push_back(static_cast<uint8_t>(clamp01(c.b) * 255 + 0.5));
            raw.push_back(static_cast<uint8_t>(clamp01(a) * 255 + 0.5));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        put16(z, static_cast<uint32_t>(n));
        put16(z, static_cast<uint32_t>(~n & 0xffff));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32be(z, adler32(raw));

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, static_cast<uint32_t>(img.w));
    put32be(ihdr, static_cast<uint32_t>(img.h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bit, RGBA, deflate, no filter, no interlace
    pngChunk(out, "IHDR", ihdr);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = true;
    auto bmp = [&](const char* name, const Img& img) {
        ok = writeFile(dir / name, encodeBmp(img)) && ok;
    };

    bmp("background.bmp", background());
    for (int k = 0; k < 4; ++k)
        bmp(("element" + std::to_string(k) + ".bmp").c_str(), elementPicture(k));
    bmp("shield.bmp", shield(kTileH));
    bmp("cursor0.bmp", cursor(0));
    bmp("cursor1.bmp", cursor(1));
    bmp("gameover.bmp", gameOver());
    const Img title = splash();
    bmp("splash.bmp", title);
    for (int i = 0; i < 3; ++i)
        bmp(("option" + std::to_string(i) + ".bmp").c_str(), option(title, i));
    bmp("font.bmp", fontPicture());
    ok = writeFile(dir / "icon.png", encodePng(icon())) && ok;

    if (!ok) {
        std::fprintf(stderr, "failed to write pictures into %s\n", dir.string().c_str());
        return 1;
    }
    return 0;
}
