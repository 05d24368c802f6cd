#include "presentation/pictures.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "harness/media_bytes.h"
#include "presentation/sdl_start.h"
#include "support/opened_files.h"
#include "support/test_pictures.h"

namespace {

// A picture that cannot be read stops start-up at once: the pictures before
// it stay loaded, the later ones are not even opened.
class VideoUnreadablePictureTest : public PictureTest,
                                   public ::testing::WithParamInterface<std::tuple<int, FileKind>> {
};

TEST_P(VideoUnreadablePictureTest, StopsAtThatPicture) {
    const auto [broken, kind] = GetParam();
    std::vector<PictureRecipe> recipes = StandardPictures();
    recipes[broken].file = kind;
    WritePictures(recipes);
    const OpenedFiles opened;

    EXPECT_FALSE(StartVideo());

    // A missing file is never opened; a bad one is, then rejected.
    EXPECT_EQ(opened.Names(), FileNames(0, kind == FileKind::Missing ? broken : broken + 1));
    for (int index = 0; index < PICTURE_COUNT; ++index) {
        EXPECT_EQ(PictureSlot(index) != nullptr, index < broken) << recipes[index].name;
    }
}

std::string UnreadableName(const ::testing::TestParamInfo<std::tuple<int, FileKind>>& info) {
    const auto [index, kind] = info.param;
    return StandardPictures()[index].name + std::string(FileKindName(kind));
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, VideoUnreadablePictureTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(PICTURE_COUNT)),
                                            ::testing::Values(FileKind::Missing, FileKind::Garbage,
                                                              FileKind::Truncated)),
                         UnreadableName);

// A picture that loads but cannot be converted to the screen's format: only
// the background is needed to start; any other is left out and start-up goes
// on with the rest.
class VideoUnconvertiblePictureTest : public PictureTest,
                                      public ::testing::WithParamInterface<int> {};

TEST_P(VideoUnconvertiblePictureTest, OnlyTheBackgroundIsRequired) {
    const int broken = GetParam();
    std::vector<PictureRecipe> recipes = StandardPictures();
    recipes[broken].width = UNCONVERTIBLE_WIDTH;
    recipes[broken].height = 1;
    recipes[broken].file = FileKind::Unconvertible;
    WritePictures(recipes);
    const OpenedFiles opened;

    const bool started = StartVideo();

    if (broken == PIC_BACKGROUND) {
        EXPECT_FALSE(started);
        EXPECT_EQ(opened.Names(), FileNames(0, 1));
        for (int index = 0; index < PICTURE_COUNT; ++index) {
            EXPECT_EQ(PictureSlot(index), nullptr) << recipes[index].name;
        }
    } else {
        EXPECT_TRUE(started);
        EXPECT_EQ(opened.Names(), FileNames(0, PICTURE_COUNT));
        for (int index = 0; index < PICTURE_COUNT; ++index) {
            EXPECT_EQ(PictureSlot(index) == nullptr, index == broken) << recipes[index].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, VideoUnconvertiblePictureTest,
                         ::testing::Range(0, static_cast<int>(PICTURE_COUNT)),
                         [](const auto& info) { return StandardPictures()[info.param].name; });

// Heap bytes in use (small blocks plus mmap-ed big ones).
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Start-up keeps only the converted copies: every loaded picture is freed,
// also when its conversion failed. An unconvertible picture 200 rows high
// loads into 8 MB, far above what SDL itself keeps between start-ups.
class VideoLoadedCopyTest : public PictureTest, public ::testing::WithParamInterface<int> {};

TEST_P(VideoLoadedCopyTest, IsFreedWhateverTheConversionGave) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the sanitizer's allocator bypasses mallinfo; LeakSanitizer checks this at exit";
#endif
    const int broken = GetParam();
    Start();
    ResetPresentation();  // SDL's one-time allocations are made now
    std::vector<PictureRecipe> recipes = StandardPictures();
    if (broken >= 0) {
        recipes[broken].width = UNCONVERTIBLE_WIDTH;
        recipes[broken].height = 200;
        recipes[broken].file = FileKind::Unconvertible;
    }
    WritePictures(recipes);
    const std::size_t before = HeapInUse();

    StartVideo();
    ResetPresentation();

    const std::size_t after = HeapInUse();
    EXPECT_LT(after, before + 1024 * 1024) << "grew by " << (after - before) << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Pictures, VideoLoadedCopyTest,
                         ::testing::Values(-1, static_cast<int>(PIC_SHIELD),
                                           static_cast<int>(PIC_BACKGROUND)),
                         [](const auto& info) {
                             return info.param < 0
                                        ? std::string("AllConverted")
                                        : std::string(StandardPictures()[info.param].name) +
                                              "Unconvertible";
                         });

// A BMP header: the Windows one (40 bytes) or the old OS/2 one (12), whose
// rows begin at byte `pixels` of the file.
std::string BitmapHead(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                       std::uint32_t pixels, bool os2 = false) {
    std::string bytes(os2 ? 26 : 54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLittleEndian(bytes, 10, pixels, 4);
    if (os2) {
        PutLittleEndian(bytes, 14, 12, 4);
        PutLittleEndian(bytes, 18, static_cast<std::uint32_t>(width), 2);
        PutLittleEndian(bytes, 20, static_cast<std::uint32_t>(height), 2);
        PutLittleEndian(bytes, 24, static_cast<std::uint32_t>(bits), 2);
    } else {
        PutLittleEndian(bytes, 14, 40, 4);
        PutLittleEndian(bytes, 18, static_cast<std::uint32_t>(width), 4);
        PutLittleEndian(bytes, 22, static_cast<std::uint32_t>(height), 4);
        PutLittleEndian(bytes, 28, static_cast<std::uint32_t>(bits), 2);
        PutLittleEndian(bytes, 30, compression, 4);
    }
    return bytes;
}

// A picture is believed when its file holds the rows it claims, at every
// depth, stored either way up; the loader is left to refuse what is not a BMP
// at all.
TEST(PictureHeaders, AreBelievedExactlyWhenTheFileHoldsWhatTheyClaim) {
    struct Case {
        const char* name;
        std::string head;
        std::uint64_t fileSize;
        bool believed;
    };
    const std::uint32_t h = 54;  // the rows follow the headers and the palette
    const Case cases[] = {
        // 320 pixels at 24 bits: rows of 960 bytes.
        {"24 bits, all rows there", BitmapHead(320, 240, 24, 0, h), h + 960 * 240, true},
        {"24 bits, the last byte missing", BitmapHead(320, 240, 24, 0, h), h + 960 * 240 - 1,
         false},
        {"top-down, all rows there", BitmapHead(320, -240, 24, 0, h), h + 960 * 240, true},
        {"top-down, half the rows", BitmapHead(320, -240, 24, 0, h), h + 960 * 120, false},
        {"1 bit, rows padded to 4 bytes", BitmapHead(33, 10, 1, 0, h + 8), h + 8 + 8 * 10, true},
        {"1 bit, a padding byte missing", BitmapHead(33, 10, 1, 0, h + 8), h + 8 + 8 * 10 - 1,
         false},
        {"4 bits", BitmapHead(7, 3, 4, 0, h + 64), h + 64 + 4 * 3, true},
        {"16 bits with bit fields", BitmapHead(3, 2, 16, 3, h + 12), h + 12 + 8 * 2, true},
        {"OS/2 header", BitmapHead(100, 50, 24, 0, 26, true), 26 + 300 * 50, true},
        {"OS/2 header, cut short", BitmapHead(100, 50, 24, 0, 26, true), 26 + 300 * 49, false},
        {"rows said to begin beyond the end", BitmapHead(2, 2, 24, 0, 1000), h + 16, false},
        {"20000 by 20000", BitmapHead(20000, 20000, 32, 0, h), h, false},
        {"1 by 2,000,000,000", BitmapHead(1, 2'000'000'000, 1, 0, h + 8), h + 8, false},
        {"1024 by 1024, all rows there", BitmapHead(1024, 1024, 8, 0, h + 1024),
         h + 1024 + 1024ull * 1024, true},
        {"just above 1024 by 1024, all rows there", BitmapHead(1025, 1024, 8, 0, h + 1024),
         h + 1024 + 1028ull * 1024, false},
        {"4096 by 4096, all rows there", BitmapHead(4096, 4096, 8, 0, h + 1024),
         h + 1024 + 4096ull * 4096, false},
        {"40000 by 1, all there", BitmapHead(40000, 1, 24, 0, h), h + 120000, true},
        // Runs of a run-length coded picture may stand for many pixels each.
        {"run-length coded", BitmapHead(1000, 1000, 8, 1, h + 1024), h + 1024 + 2, true},
        {"run-length coded, too many pixels", BitmapHead(5000, 5000, 8, 1, h + 1024), h + 1024,
         false},
        {"not a BMP", std::string("PNG") + std::string(60, 'x'), 63, true},
        {"no width", BitmapHead(0, 240, 24, 0, h), h, true},
        {"cut inside the header", BitmapHead(320, 240, 24, 0, h).substr(0, 16), 16, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureIsBelievable(BytesReader(c.head), c.fileSize), c.believed) << c.name;
    }
}

// The harness names a picture by its place in the load order; each name must
// be the place of its own file and field, so that reordering either the table
// or the names cannot quietly rename a slot.
TEST(PictureSlots, EachNameIsThePlaceOfItsFileAndField) {
    struct Case {
        PictureIndex index;
        const char* path;
        SDL_Surface** field;
    };
    const std::vector<Case> cases = {
        {PIC_BACKGROUND, "data/background.bmp", &pictures.background},
        {PIC_ELEMENT0, "data/element0.bmp", &pictures.element[0]},
        {PIC_ELEMENT1, "data/element1.bmp", &pictures.element[1]},
        {PIC_ELEMENT2, "data/element2.bmp", &pictures.element[2]},
        {PIC_ELEMENT3, "data/element3.bmp", &pictures.element[3]},
        {PIC_SHIELD, "data/shield.bmp", &pictures.shield},
        {PIC_CURSOR0, "data/cursor0.bmp", &pictures.cursor[0]},
        {PIC_CURSOR1, "data/cursor1.bmp", &pictures.cursor[1]},
        {PIC_GAME_OVER, "data/gameover.bmp", &pictures.gameOver},
        {PIC_SPLASH, "data/splash.bmp", &pictures.splash},
        {PIC_OPTION0, "data/option0.bmp", &pictures.option[0]},
        {PIC_OPTION1, "data/option1.bmp", &pictures.option[1]},
        {PIC_OPTION2, "data/option2.bmp", &pictures.option[2]},
        {PIC_FONT, "data/font.bmp", &pictures.font},
    };
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(PICTURE_COUNT));
    for (const Case& c : cases) {
        const PictureFile& file = PICTURE_FILES[static_cast<std::size_t>(c.index)];
        EXPECT_STREQ(file.path, c.path) << "slot " << c.index;
        EXPECT_EQ(file.slot, c.field) << c.path;
        EXPECT_EQ(&PictureSlot(c.index), c.field) << c.path;
    }
}

}  // namespace
