// make_pictures: draws every picture TALVEN uses and writes them into a folder.
//
//   make_pictures OUTDIR
//
// Everything is drawn by code (picture_art.cpp): shapes are inside-tests
// sampled on a 4x4 grid per pixel, shading comes from distance-to-edge bevels
// (picture_raster.cpp), and the 8x10 font is a table of bit patterns
// (picture_font.cpp). Output is deterministic: no clock, no system random
// source, only fixed seeds and exactly rounded math, so the files are the same
// byte for byte on every run.
//
// The game loads 24-bit BMP files and converts them to its RGB565 screen, so
// every colour is snapped to that grid already (picture_files.cpp). The icon
// of the desktop entry is a PNG, the format desktop icon themes take, with
// transparent corners, in every size of the theme from 16 to 256 pixels (the
// art is drawn at 64: whole steps above that, an average below); the page's
// install icons are the same art at whole
// steps, and a maskable one on a full square of the icon's own background,
// the art inside the circle that a launcher's mask keeps.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/picture_art.h"
#include "tools/picture_files.h"

namespace {

struct PictureFile {
    std::string name;
    Image picture;
};

std::vector<PictureFile> GamePictures() {
    std::vector<PictureFile> files;
    files.push_back({"background.bmp", BackgroundPicture()});
    for (int kind = 0; kind < ELEMENT_KINDS; ++kind) {
        files.push_back({"element" + std::to_string(kind) + ".bmp", ElementPicture(kind)});
    }
    files.push_back({"shield.bmp", ShieldPicture()});
    files.push_back({"cursor0.bmp", CursorPicture(0)});
    files.push_back({"cursor1.bmp", CursorPicture(1)});
    files.push_back({"gameover.bmp", GameOverPicture()});
    Image splash = SplashPicture();
    for (int entry = 0; entry < 3; ++entry) {
        files.push_back({"option" + std::to_string(entry) + ".bmp", OptionPicture(splash, entry)});
    }
    files.push_back({"splash.bmp", std::move(splash)});
    files.push_back({"font.bmp", FontPicture()});
    return files;
}

// Every pixel of the picture as a block of step x step pixels.
Image Enlarged(const Image& picture, int step) {
    Image image = MakeImage(picture.width * step, picture.height * step);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t from = PixelIndex(picture, x / step, y / step);
            const std::size_t to = PixelIndex(image, x, y);
            image.pixels[to] = picture.pixels[from];
            image.alpha[to] = picture.alpha[from];
        }
    }
    return image;
}

// The picture made size x size, every pixel the average of the part of the
// picture it covers, weighted by that part's area and by its alpha (so the
// transparent corners do not darken the rim).
Image Shrunk(const Image& picture, int size) {
    Image image = MakeImage(size, size);
    const double span = static_cast<double>(picture.width) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour sum{};
            double covered = 0, opacity = 0;
            for (int sy = static_cast<int>(y * span); sy < picture.height && sy < (y + 1) * span;
                 ++sy) {
                const double high = std::min<double>(sy + 1, (y + 1) * span);
                const double rows = high - std::max<double>(sy, y * span);
                for (int sx = static_cast<int>(x * span); sx < picture.width && sx < (x + 1) * span;
                     ++sx) {
                    const double wide =
                        std::min<double>(sx + 1, (x + 1) * span) - std::max<double>(sx, x * span);
                    const std::size_t from = PixelIndex(picture, sx, sy);
                    const double weight = rows * wide;
                    sum = sum + picture.pixels[from] * (weight * picture.alpha[from]);
                    opacity += weight * picture.alpha[from];
                    covered += weight;
                }
            }
            const std::size_t to = PixelIndex(image, x, y);
            image.pixels[to] = opacity > 0 ? sum * (1.0 / opacity) : Colour{};
            image.alpha[to] = opacity / covered;
        }
    }
    return image;
}

// The desktop icon in the sizes of the icon theme, each file named after its
// size but for the art's own 64, icon.png.
std::vector<PictureFile> DesktopIcons() {
    std::vector<PictureFile> files = {{"icon.png", IconPicture()},
                                      {"icon-128.png", Enlarged(IconPicture(), 2)},
                                      {"icon-256.png", Enlarged(IconPicture(), 4)}};
    for (const int size : {16, 22, 24, 32, 48}) {
        files.push_back({"icon-" + std::to_string(size) + ".png", Shrunk(IconPicture(), size)});
    }
    return files;
}

// The icon at a whole step, centred on an opaque square of the given size in
// the colour of the icon's rim.
Image MaskableIcon(int size, int step) {
    const Image icon = Enlarged(IconPicture(), step);
    Image image = MakeImage(size, size, Rgb(12, 10, 24));
    DrawOver(image, icon, (size - icon.width) / 2, (size - icon.height) / 2);
    return image;
}

std::vector<PictureFile> PageIcons() {
    return {{"icon-192.png", Enlarged(IconPicture(), 3)},
            {"icon-512.png", Enlarged(IconPicture(), 8)},
            {"icon-maskable-512.png", MaskableIcon(512, 5)}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    bool saved = true;
    for (const PictureFile& file : GamePictures()) {
        saved = SaveBmp(file.picture, (folder / file.name).string()) && saved;
    }
    for (const std::vector<PictureFile>& icons : {DesktopIcons(), PageIcons()}) {
        for (const PictureFile& file : icons) {
            saved = SavePng(file.picture, (folder / file.name).string()) && saved;
        }
    }
    if (!saved) {
        std::fprintf(stderr, "failed to write pictures into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
