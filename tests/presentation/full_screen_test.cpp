/*
 * Switches a headless game between window and full screen and checks what the switch keeps and
 * what it changes. The fixture starts the game and skips the tests where the video driver has no
 * full screen. The tests then call ToggleFullScreen and read the outcome from the shared screen
 * surface, ShownFullScreen and WholeStepsState.
 */
#include "presentation/full_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness/headless_game.h"
#include "presentation/pictures.h"
#include "support/full_screen_state.h"

namespace {

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started);
        if (!OnTheCompatibilityLayer()) {
            GTEST_SKIP() << "the classic SDL 1.2's dummy video driver has no full screen to "
                            "switch to; the compatibility layer's does";
        }
    }

    // Copies pitch times height bytes, row padding included, so the snapshot can be compared after
    // later switches.
    static std::vector<Uint8> ScreenBytes() {
        SDL_Surface* screen = pictures.screen;
        const auto* pixels = static_cast<const Uint8*>(screen->pixels);
        return {pixels, pixels + static_cast<std::size_t>(screen->pitch) * screen->h};
    }

    HeadlessGame session;
};

// The dissolve draws over the last frame, so a switch in the middle of one
// must keep what the screen holds.
TEST_F(FullScreen, EachSwitchKeepsTheScreenSurfaceAndItsPixels) {
    SDL_Surface* const screen = pictures.screen;
    SDL_Rect stripe{40, 30, 100, 50};
    SDL_FillRect(screen, &stripe, SDL_MapRGB(screen->format, 200, 40, 90));
    SDL_Rect corner{300, 220, 20, 20};
    SDL_FillRect(screen, &corner, SDL_MapRGB(screen->format, 10, 250, 30));
    const std::vector<Uint8> before = ScreenBytes();
    ASSERT_FALSE(ShownFullScreen()) << "the program starts in a window";

    for (const bool full : {true, false, true}) {
        SCOPED_TRACE(full ? "into full screen" : "back to the window");
        ToggleFullScreen();
        EXPECT_EQ(ShownFullScreen(), full);
        // Fatal on a changed pointer, since the size checks below still read through the old one.
        ASSERT_EQ(pictures.screen, screen);
        EXPECT_EQ(screen->w, 320);
        EXPECT_EQ(screen->h, 240);
        EXPECT_EQ(ScreenBytes(), before);
    }
}

TEST_F(FullScreen, WholeStepsHoldInFullScreenOnlyAndNothingAsksForThemBefore) {
    const int atStart = WholeStepsState();
    // A negative state means there is no renderer to ask; 0 and 1 tell whether whole steps are off
    // or on.
    if (atStart < 0) {
        GTEST_SKIP() << "no SDL 2 renderer under the compatibility layer to ask";
    }
    EXPECT_EQ(atStart, 0) << "start-up left the renderer's scaling alone";
    ToggleFullScreen();
    EXPECT_TRUE(ShownFullScreen());
    EXPECT_EQ(WholeStepsState(), 1);
    ToggleFullScreen();
    EXPECT_FALSE(ShownFullScreen());
    EXPECT_EQ(WholeStepsState(), 0) << "the window's own scaling comes back";
}

TEST_F(FullScreen, WithoutAScreenThereIsNothingToSwitch) {
    SDL_Surface* const screen = pictures.screen;
    pictures.screen = nullptr;
    ToggleFullScreen();
    // Put back before the checks, so that the fixture is torn down with its real screen.
    pictures.screen = screen;
    EXPECT_FALSE(ShownFullScreen());
    // Not a comparison with 0, as the state is negative where no renderer exists.
    EXPECT_NE(WholeStepsState(), 1);
}

}  // namespace
