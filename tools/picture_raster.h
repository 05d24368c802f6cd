// Raster helpers of the picture generator: colours, images with alpha, shape
// masks sampled from inside-tests, distance fields and bevel lighting, and a
// few deterministic number sources.
//
// Everything here is exact or exactly rounded arithmetic (+ - * / sqrt) and
// fixed seeds, so the same pictures come out on every machine and every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/xorshift.h"

// A colour with channels from 0 to 1 (art may step outside; the encoders clamp).
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

constexpr Colour Rgb(int red, int green, int blue) {
    return {red / 255.0, green / 255.0, blue / 255.0};
}

Colour operator+(Colour a, Colour b);
Colour operator*(Colour a, double k);
Colour Mix(Colour a, Colour b, double t);
double Clamp01(double value);

// The level of a 5 or 6 bit channel expanded to 8 bits, as an RGB565 screen
// shows it.
int ExpandChannel(int level, int bits);

// The nearest colour RGB565 shows exactly, for flat areas that must match
// between pictures (the dither leaves such colours untouched).
Colour Exact565(Colour colour);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
    std::vector<double> alpha;  // 1 everywhere unless art cuts shapes out
    bool dither = false;        // ordered dither when snapped to RGB565
};

Image MakeImage(int width, int height, Colour fill = {});
bool Contains(const Image& image, int x, int y);
std::size_t PixelIndex(const Image& image, int x, int y);
Colour PixelAt(const Image& image, int x, int y);

// The drawing operations leave pixels outside the image alone.
void SetPixel(Image& image, int x, int y, Colour colour);
void BlendPixel(Image& image, int x, int y, Colour colour, double opacity);
void FillRect(Image& image, int left, int top, int width, int height, Colour colour);

// Copies source, weighted by its alpha, over image with its top left at (x, y).
void DrawOver(Image& image, const Image& source, int x, int y);

// The part of image with its top left at (left, top); outside pixels are black.
Image Crop(const Image& image, int left, int top, int width, int height);

// Coverage from 0 to 1 per pixel; a pixel counts as on from one half.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<double> coverage;
};

Mask MakeMask(int width, int height);
double CoverageAt(const Mask& mask, int x, int y);  // 0 outside the mask
bool IsOn(const Mask& mask, int x, int y);
void SetCoverage(Mask& mask, int x, int y, double coverage);

// Whether a point, in pixel coordinates, lies inside a shape.
using InsideTest = std::function<bool(double, double)>;

// Samples the inside-test on a 4x4 grid in every pixel.
Mask Rasterise(int width, int height, const InsideTest& inside);

// The pixels that are off but have an on pixel within radius: an outline.
Mask OutlineOf(const Mask& mask, double radius);

// For every on pixel its distance to the nearest off pixel (outside the mask
// counts as off), at most limit; 0 for off pixels.
std::vector<double> EdgeDistances(const Mask& mask, int limit);

// Light factor per pixel of a shape raised as a bevel of the given width: 1 on
// flat parts, brighter on slopes facing the upper left, darker on the others.
std::vector<double> BevelLight(const Mask& mask, const std::vector<double>& distances,
                               double width);

// A shape raised as a bevel: its mask, each on pixel's distance to the edge
// and bevel light, and an outline around it.
struct RaisedShape {
    Mask shape;
    std::vector<double> distances;
    std::vector<double> light;
    Mask outline;
};

RaisedShape RaiseShape(Mask shape, int distanceLimit, double bevelWidth, double outlineRadius);

// The colour of an on pixel at (x, y) from its edge distance and bevel light.
using ShapeColour = std::function<Colour(int x, int y, double distance, double light)>;

// Paints the outline in one colour and every pixel of the shape in its own,
// over the image's pixels of the same coordinates.
void PaintShape(Image& image, const RaisedShape& raised, Colour outlineColour,
                const ShapeColour& colour);

bool IsInRoundRect(double x, double y, double left, double top, double right, double bottom,
                   double radius);

// Draws from the generators' xorshift source.
double XorShiftUnit(XorShift& random);       // [0, 1)
int XorShiftBelow(XorShift& random, int n);  // 0 to n - 1

// A hash of a lattice point, in [0, 1).
double LatticeHash(int x, int y, std::uint32_t seed);

constexpr double PI = 3.14159265358979323846;

// Sine from a short polynomial, so that no result depends on the C library.
double Sine(double x);
