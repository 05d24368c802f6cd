#include "presentation/pictures.h"

#include "model/little_endian.h"
#include "persistence/file_look.h"

PictureSet pictures{};

namespace {

// The BMP file header (14 bytes) and the Windows information header (40).
constexpr std::size_t BMP_HEAD_BYTES = 54;
constexpr std::uint32_t OS2_INFO_SIZE = 12;
constexpr std::uint32_t WINDOWS_INFO_SIZE = 40;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;

}  // namespace

const std::array<PictureFile, PICTURE_FILE_COUNT> PICTURE_FILES = {{
    {"data/background.bmp", &pictures.background},
    {"data/element0.bmp", &pictures.element[0]},
    {"data/element1.bmp", &pictures.element[1]},
    {"data/element2.bmp", &pictures.element[2]},
    {"data/element3.bmp", &pictures.element[3]},
    {"data/shield.bmp", &pictures.shield},
    {"data/cursor0.bmp", &pictures.cursor[0]},
    {"data/cursor1.bmp", &pictures.cursor[1]},
    {"data/gameover.bmp", &pictures.gameOver},
    {"data/splash.bmp", &pictures.splash},
    {"data/option0.bmp", &pictures.option[0]},
    {"data/option1.bmp", &pictures.option[1]},
    {"data/option2.bmp", &pictures.option[2]},
    {"data/font.bmp", &pictures.font},
}};

namespace {

// The open, the header check and the loader's reads under one bound: a file
// that stalls after its header fails as a missing one.
SDL_Surface* LoadPicture(const char* path) {
    const WaitBound bound;
    return SDL_LoadBMP_RW(OpenDataFile(path, PictureIsBelievable), 1);
}

}  // namespace

bool LoadPictures() {
    for (const PictureFile& file : PICTURE_FILES) {
        SDL_Surface* loaded = LoadPicture(file.path);
        if (loaded == nullptr) {
            return false;
        }
        *file.slot = SDL_DisplayFormat(loaded);
        SDL_FreeSurface(loaded);
        // Every other picture may be missing later (it then draws nothing), but
        // without a background there is no play screen at all.
        if (*file.slot == nullptr && file.slot == &pictures.background) {
            return false;
        }
    }
    return true;
}

bool PictureIsBelievable(const ReadAt& readAt, std::uint64_t fileSize) {
    std::uint8_t head[BMP_HEAD_BYTES] = {};
    const std::size_t got = readAt(0, head, sizeof head);
    if (got < 18 || head[0] != 'B' || head[1] != 'M') {
        return true;
    }
    const std::uint32_t infoSize = ReadLittleEndian(head + 14, 4);
    std::int64_t width;
    std::int64_t height;
    std::uint32_t bits;
    std::uint32_t compression = 0;
    if (infoSize == OS2_INFO_SIZE && got >= 26) {
        width = ReadLittleEndian(head + 18, 2);
        height = ReadLittleEndian(head + 20, 2);
        bits = ReadLittleEndian(head + 24, 2);
    } else if (infoSize >= WINDOWS_INFO_SIZE && got >= 34) {
        width = static_cast<std::int32_t>(ReadLittleEndian(head + 18, 4));
        height = static_cast<std::int32_t>(ReadLittleEndian(head + 22, 4));
        bits = ReadLittleEndian(head + 28, 2);
        compression = ReadLittleEndian(head + 30, 4);
    } else {
        return true;
    }
    height = height < 0 ? -height : height;  // a negative height is a top-down picture
    if (width <= 0 || height == 0) {
        return true;
    }
    if (width * height > LARGEST_PICTURE_PIXELS) {
        return false;
    }
    // Run-length coded rows may rightly be far shorter than their pixels.
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        return true;
    }
    // The rows start where the file header says (SDL reads them from there).
    const std::uint64_t pixels = ReadLittleEndian(head + 10, 4);
    const auto stride = static_cast<std::uint64_t>((width * bits + 31) / 32 * 4);
    return pixels + stride * static_cast<std::uint64_t>(height) <= fileSize;
}
