/*
 * Opens the screen through OpenScreen alone, with SDL started by each test itself, and checks the
 * surface, cursor and caption, then that a frame can be presented. The failure case names a driver
 * SDL does not have and expects no screen to be left.
 */
#include "presentation/video_mode.h"

#include <gtest/gtest.h>

#include "harness/picture_slots.h"
#include "harness/scratch_dir.h"
#include "presentation/pictures.h"
#include "support/scoped_env.h"

namespace {

class VideoMode : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early, so no screen is carried into the next one.
    void TearDown() override { ResetPresentation(); }

    ScratchDir scratch;  // no data/ at all: the screen needs no picture
};

TEST_F(VideoMode, OpensTheSoftwareScreenAloneAndShowsIt) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();

    ASSERT_TRUE(OpenScreen());

    ASSERT_NE(pictures.screen, nullptr);
    EXPECT_EQ(pictures.screen, SDL_GetVideoSurface());
    EXPECT_EQ(pictures.screen->w, SCREEN_WIDTH);
    EXPECT_EQ(pictures.screen->h, SCREEN_HEIGHT);
    EXPECT_EQ(pictures.screen->format->BitsPerPixel, SCREEN_DEPTH);
    // SDL_SWSURFACE is zero, so a software surface shows only as the hardware bit being clear.
    EXPECT_EQ(pictures.screen->flags & SDL_HWSURFACE, 0u) << "not a software surface";
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "TALVEN");
    EXPECT_EQ(pictures.element[0], nullptr) << "the screen loads no picture";
    EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(VideoMode, FailsWhenSdlHasNoVideoDriver) {
    const ScopedEnv driver{"SDL_VIDEODRIVER", "no-such-driver"};
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();

    EXPECT_FALSE(OpenScreen());
    EXPECT_EQ(pictures.screen, nullptr);
}

}  // namespace
