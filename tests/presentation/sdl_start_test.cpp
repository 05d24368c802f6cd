/*
 * Starts SDL video through StartVideo and checks what it leaves behind: the subsystems, the 16-bit
 * 320 by 240 screen, the caption and a converted picture in each slot. The tests on PictureTest
 * write the picture files first and create the opened-file record before the start, so that its
 * names can be compared with the load order. A second test makes the driver unavailable and
 * expects failure with no picture opened. The last checks the choice of driver as a plain function
 * of two strings, without starting SDL.
 */
#include "presentation/sdl_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/pictures.h"
#include "support/opened_files.h"
#include "support/scoped_env.h"
#include "support/test_pictures.h"

namespace {

// Compares depth and colour masks rather than pointers, since separate surfaces may have equal
// formats at different addresses. The alpha mask is not compared.
bool SameFormat(const SDL_PixelFormat* a, const SDL_PixelFormat* b) {
    return a->BitsPerPixel == b->BitsPerPixel && a->Rmask == b->Rmask && a->Gmask == b->Gmask &&
           a->Bmask == b->Bmask;
}

using VideoTest = PictureTest;

TEST_F(VideoTest, OpensTheScreenAndLoadsEachPictureIntoItsOwnSlot) {
    const std::vector<PictureRecipe> recipes = StandardPictures();
    WritePictures(recipes);
    const OpenedFiles opened;

    ASSERT_TRUE(StartVideo());

    const Uint32 subsystems = SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;
    // SDL_WasInit returns just those of the asked subsystems that are running, so equality needs
    // all four.
    EXPECT_EQ(SDL_WasInit(subsystems), subsystems);
    ASSERT_NE(pictures.screen, nullptr);
    EXPECT_EQ(pictures.screen, SDL_GetVideoSurface());
    EXPECT_EQ(pictures.screen->w, 320);
    EXPECT_EQ(pictures.screen->h, 240);
    EXPECT_EQ(pictures.screen->format->BitsPerPixel, 16);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "TALVEN");
    EXPECT_STREQ(icon, "");
    EXPECT_EQ(opened.Names(), FileNames(0, PICTURE_COUNT));

    for (int index = 0; index < PICTURE_COUNT; ++index) {
        const PictureRecipe& recipe = recipes[index];
        SCOPED_TRACE(recipe.name);
        const SDL_Surface* slot = PictureSlot(index);
        // Must end the test here on null, as the lines below read through the slot.
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->w, recipe.width);
        EXPECT_EQ(slot->h, recipe.height);
        EXPECT_TRUE(SameFormat(slot->format, pictures.screen->format))
            << "not converted to the screen's format";
        // Two opposite corners: the flat pictures name their file by colour, the
        // patterned ones show that the whole picture arrived.
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{recipe.width - 1, recipe.height - 1}}) {
            EXPECT_EQ(PixelOf(slot, x, y), OnScreen(ColourAt(recipe, x, y)))
                << "at " << x << "," << y;
        }
    }
}

TEST_F(VideoTest, FailsBeforeLoadingWhenSdlHasNoVideoDriver) {
    WritePictures(StandardPictures());
    const OpenedFiles opened;
    // Has to be set before StartVideo, because SDL reads the variable when its video subsystem
    // starts.
    const ScopedEnv driver{"SDL_VIDEODRIVER", "no-such-driver"};

    EXPECT_FALSE(StartVideo());
    EXPECT_EQ(pictures.screen, nullptr);
    EXPECT_EQ(opened.Names(), std::vector<std::string>{});
}

// Which drivers serve: one that shows nothing only when the player asked for
// a driver (an empty SDL_VIDEODRIVER asks for none, as SDL reads it).
TEST(VideoDriverShows, AnUnseenDriverOnlyWhenOneWasAskedFor) {
    struct Case {
        const char* chosen;
        const char* asked;
        bool serves;
    };
    // For example, "offscreen" serves when "x11,offscreen" was asked for, since the list names it,
    // while "x11" serves with nothing asked.
    const Case cases[] = {
        {"offscreen", nullptr, false}, {"offscreen", "", false},
        {"dummy", nullptr, false},     {"offscreen", "offscreen", true},
        {"dummy", "dummy", true},      {"offscreen", "x11,offscreen", true},
        {"x11", nullptr, true},        {"wayland", nullptr, true},
        {"kmsdrm", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoDriverShows(c.chosen, c.asked), c.serves)
            << c.chosen << " asked " << (c.asked != nullptr ? c.asked : "(unset)");
    }
}

}  // namespace
