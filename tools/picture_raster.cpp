/*
 * Turns geometric shapes into lit, outlined pixels in plain row-major arrays. An inside-test is
 * sampled into a coverage mask, the mask yields edge distances, the distances yield bevel light,
 * and a colour callback combines these into an image. Reads and writes of a mask, and writes to an
 * image, check their bounds, while direct image reads leave that to the caller. The functions
 * share no state: random draws advance the generator passed in, and the lattice hash depends on
 * its arguments alone.
 */
#include "tools/picture_raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

Colour operator+(Colour a, Colour b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue};
}

Colour operator*(Colour a, double k) {
    return {a.red * k, a.green * k, a.blue * k};
}

// A t outside 0 to 1 extrapolates beyond the two colours, which is why BlendPixel clamps its
// opacity first.
Colour Mix(Colour a, Colour b, double t) {
    return a * (1.0 - t) + b * t;
}

double Clamp01(double value) {
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

int ExpandChannel(int level, int bits) {
    // The top bits are repeated in the freed low bits so that full scale reaches 255: 5-bit level
    // 31 gives 248 | 7 = 255, and level 16 gives 128 | 4 = 132. A width other than 5 is handled as
    // 6.
    return bits == 5 ? (level << 3) | (level >> 2) : (level << 2) | (level >> 4);
}

namespace {

// Tries each level in its expanded form, since expanded steps are not evenly spaced. For 0.1 at 5
// bits the target is 25.5, between level 3 (24) and level 4 (33), so the result is 24 / 255.
// Values outside 0 to 1 end at the nearest extreme.
double NearestLevel(double value, int bits) {
    const int levels = (1 << bits) - 1;
    int best = 0;
    double bestError = 1e9;
    for (int level = 0; level <= levels; ++level) {
        const int expanded = ExpandChannel(level, bits);
        const double error = std::abs(expanded / 255.0 - value);
        if (error < bestError) {
            bestError = error;
            best = expanded;
        }
    }
    return best / 255.0;
}

}  // namespace

Colour Exact565(Colour colour) {
    return {NearestLevel(colour.red, 5), NearestLevel(colour.green, 6),
            NearestLevel(colour.blue, 5)};
}

Image MakeImage(int width, int height, Colour fill) {
    const auto size = static_cast<std::size_t>(width * height);
    return {width, height, std::vector<Colour>(size, fill), std::vector<double>(size, 1.0), false};
}

bool Contains(const Image& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The caller must have checked the coordinates: x = -1 would give an index in the previous row, or
// before the array.
std::size_t PixelIndex(const Image& image, int x, int y) {
    return static_cast<std::size_t>(y * image.width + x);
}

Colour PixelAt(const Image& image, int x, int y) {
    return image.pixels[PixelIndex(image, x, y)];
}

void SetPixel(Image& image, int x, int y, Colour colour) {
    if (Contains(image, x, y)) {
        image.pixels[PixelIndex(image, x, y)] = colour;
    }
}

void BlendPixel(Image& image, int x, int y, Colour colour, double opacity) {
    if (Contains(image, x, y)) {
        Colour& pixel = image.pixels[PixelIndex(image, x, y)];
        // Only the colour changes; the target's own alpha stays as it was.
        pixel = Mix(pixel, colour, Clamp01(opacity));
    }
}

void FillRect(Image& image, int left, int top, int width, int height, Colour colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            SetPixel(image, x, y, colour);
        }
    }
}

void DrawOver(Image& image, const Image& source, int x, int y) {
    for (int sy = 0; sy < source.height; ++sy) {
        for (int sx = 0; sx < source.width; ++sx) {
            // The target position may be negative or past the edge, because BlendPixel drops what
            // falls outside.
            BlendPixel(image, x + sx, y + sy, PixelAt(source, sx, sy),
                       source.alpha[PixelIndex(source, sx, sy)]);
        }
    }
}

Image Crop(const Image& image, int left, int top, int width, int height) {
    Image part = MakeImage(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // PixelAt does not check bounds, so this test must come first. Skipped pixels keep the
            // fill from MakeImage.
            if (Contains(image, left + x, top + y)) {
                SetPixel(part, x, y, PixelAt(image, left + x, top + y));
            }
        }
    }
    return part;
}

Mask MakeMask(int width, int height) {
    return {width, height, std::vector<double>(static_cast<std::size_t>(width * height), 0.0)};
}

// Returning 0 outside lets neighbour searches run past the border and see off pixels there.
double CoverageAt(const Mask& mask, int x, int y) {
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
        return 0.0;
    }
    return mask.coverage[static_cast<std::size_t>(y * mask.width + x)];
}

bool IsOn(const Mask& mask, int x, int y) {
    return CoverageAt(mask, x, y) >= 0.5;
}

void SetCoverage(Mask& mask, int x, int y, double coverage) {
    if (x >= 0 && y >= 0 && x < mask.width && y < mask.height) {
        mask.coverage[static_cast<std::size_t>(y * mask.width + x)] = coverage;
    }
}

Mask Rasterise(int width, int height, const InsideTest& inside) {
    Mask mask = MakeMask(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int hits = 0;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    // The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel on both axes. With 8
                    // of 16 inside, coverage is exactly 0.5 and the pixel counts as on.
                    if (inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0)) {
                        ++hits;
                    }
                }
            }
            SetCoverage(mask, x, y, hits / 16.0);
        }
    }
    return mask;
}

namespace {

bool HasOnPixelWithin(const Mask& mask, int x, int y, double radius) {
    const int reach = static_cast<int>(std::ceil(radius));
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            // The 0.01 keeps pixels exactly at the radius from being lost to rounding. Radius 1.5
            // compares with 2.26, so the diagonal neighbour (2) counts and a pixel two steps away
            // (4) does not.
            if (dx * dx + dy * dy <= radius * radius + 0.01 && IsOn(mask, x + dx, y + dy)) {
                return true;
            }
        }
    }
    return false;
}

// Expects an on pixel. The search starts at limit and accepts only shorter distances, so the
// corners of the square never count, and a pixel with no off pixel nearer than limit gets limit
// itself. The work per pixel grows with the square of limit.
double EdgeDistance(const Mask& mask, int x, int y, int limit) {
    double best = limit;
    for (int dy = -limit; dy <= limit; ++dy) {
        for (int dx = -limit; dx <= limit; ++dx) {
            const double distance = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            if (distance < best && !IsOn(mask, x + dx, y + dy)) {
                best = distance;
            }
        }
    }
    return best;
}

}  // namespace

Mask OutlineOf(const Mask& mask, double radius) {
    Mask outline = MakeMask(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            // Testing for off pixels first keeps outline and shape disjoint. The outline also ends
            // at the mask's border, so a shape needs a margin to get a complete one.
            if (!IsOn(mask, x, y) && HasOnPixelWithin(mask, x, y, radius)) {
                SetCoverage(outline, x, y, 1.0);
            }
        }
    }
    return outline;
}

std::vector<double> EdgeDistances(const Mask& mask, int limit) {
    std::vector<double> distances(static_cast<std::size_t>(mask.width * mask.height), 0.0);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (IsOn(mask, x, y)) {
                distances[static_cast<std::size_t>(y * mask.width + x)] =
                    EdgeDistance(mask, x, y, limit);
            }
        }
    }
    return distances;
}

std::vector<double> BevelLight(const Mask& mask, const std::vector<double>& distances,
                               double width) {
    // Direction towards the light; y grows downwards, so negative x and y mean upper left.
    const double lx = -0.55, ly = -0.70, lz = 0.85;
    const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    auto height = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
            return 0.0;
        }
        // Capping the distance at width makes the slope end in a flat top.
        return std::min(distances[static_cast<std::size_t>(y * mask.width + x)], width);
    };
    std::vector<double> light(distances.size(), 1.0);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (!IsOn(mask, x, y)) {
                continue;
            }
            const double gx = (height(x + 1, y) - height(x - 1, y)) / 2;
            const double gy = (height(x, y + 1) - height(x, y - 1)) / 2;
            const double nl = std::sqrt(gx * gx + gy * gy + 1);
            // The surface normal is (-gx, -gy, 1). Dividing by the flat value lz / ll below makes
            // level ground 1: a left slope with gx = 1 gets 1.4 / (1.414 * 0.85), about 1.16, and
            // a right slope with gx = -1 about 0.25. Steep slopes facing away would go negative
            // and stop at 0.
            const double lambert = (-gx * lx - gy * ly + lz) / (nl * ll);
            light[static_cast<std::size_t>(y * mask.width + x)] =
                std::max(0.0, lambert / (lz / ll));
        }
    }
    return light;
}

RaisedShape RaiseShape(Mask shape, int distanceLimit, double bevelWidth, double outlineRadius) {
    // Distances come first because the light is computed from them, and shape is moved only after
    // all three results have read it. A distanceLimit below bevelWidth flattens the bevel early.
    std::vector<double> distances = EdgeDistances(shape, distanceLimit);
    std::vector<double> light = BevelLight(shape, distances, bevelWidth);
    Mask outline = OutlineOf(shape, outlineRadius);
    return {std::move(shape), std::move(distances), std::move(light), std::move(outline)};
}

void PaintShape(Image& image, const RaisedShape& raised, Colour outlineColour,
                const ShapeColour& colour) {
    const Mask& shape = raised.shape;
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            if (IsOn(raised.outline, x, y)) {
                SetPixel(image, x, y, outlineColour);
            }
            if (IsOn(shape, x, y)) {
                const auto i = static_cast<std::size_t>(y * shape.width + x);
                SetPixel(image, x, y, colour(x, y, raised.distances[i], raised.light[i]));
            }
        }
    }
}

bool IsInRoundRect(double x, double y, double left, double top, double right, double bottom,
                   double radius) {
    if (x < left || y < top || x > right || y > bottom) {
        return false;
    }
    // Measures from the nearest point of the rectangle shrunk by radius, so only corners are
    // rounded. In a square from 0 to 10 with radius 3, (1, 1) has squared distance 8 and is
    // inside, while (0.5, 0.5) has 12.5 and is outside. The radius must not exceed half of either
    // side, as std::clamp needs ordered bounds.
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

double XorShiftUnit(XorShift& random) {
    // The upper 24 bits divided by 2^24 fit a double exactly and stay below 1.
    return (NextXorShift(random) >> 8) / 16777216.0;
}

// n must be positive. Each draw advances the shared state, so adding or reordering draws changes
// all later ones.
int XorShiftBelow(XorShift& random, int n) {
    return static_cast<int>(NextXorShift(random) % static_cast<std::uint32_t>(n));
}

double LatticeHash(int x, int y, std::uint32_t seed) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                      static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffff) / 16777216.0;
}

double Sine(double x) {
    const double tau = 2 * PI;
    x -= tau * std::floor(x / tau + 0.5);  // now in [-pi, pi]
    if (x > PI / 2) {
        // Sine is symmetric about pi / 2, so folding keeps the value while shortening the range: 8
        // reduces to about 1.717, then folds to 1.425 with the same sine.
        x = PI - x;
    }
    if (x < -PI / 2) {
        x = -PI - x;
    }
    const double x2 = x * x;
    // The Taylor series up to x^11 in nested form, with divisors 2*3, 4*5 and so on to 10*11.
    // Within pi / 2 the first omitted term is below 1e-7; without the folding above, the error
    // would grow quickly.
    return x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110)))));
}
