#include "flow/pacing.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "devices/buttons.h"
#include "flow/clock.h"
#include "presentation/full_screen.h"
#include "presentation/pictures.h"
#include "presentation/screen_layout.h"
#include "presentation/video_mode.h"

PacingMode pacingMode = PACING_EXACT;
FrameSchedule frameSchedule;

namespace {

// The picture efficient pacing last flipped, row by row without padding.
// Room for the screen at any depth is kept once, so that remembering a
// picture never allocates (and the handheld's static C++ runtime links no
// exception paths for it).
constexpr std::size_t MOST_SCREEN_BYTES = std::size_t{SCREEN_WIDTH} * SCREEN_HEIGHT * 4;
struct ShownPicture {
    std::size_t size = 0;  // 0 while no picture is known
    std::array<std::uint8_t, MOST_SCREEN_BYTES> pixels;
};
ShownPicture shownPicture;

std::size_t RowBytes(const SDL_Surface& screen) {
    return static_cast<std::size_t>(screen.w) * screen.format->BytesPerPixel;
}

const std::uint8_t* Row(const SDL_Surface& screen, int y) {
    return static_cast<const std::uint8_t*>(screen.pixels) +
           static_cast<std::ptrdiff_t>(y) * screen.pitch;
}

bool ScreenIsShown(const SDL_Surface& screen) {
    const std::size_t rowBytes = RowBytes(screen);
    if (shownPicture.size == 0 || shownPicture.size != rowBytes * screen.h) {
        return false;
    }
    for (int y = 0; y < screen.h; ++y) {
        if (std::memcmp(Row(screen, y), shownPicture.pixels.data() + rowBytes * y, rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

void RememberScreen(const SDL_Surface& screen) {
    const std::size_t rowBytes = RowBytes(screen);
    if (rowBytes * screen.h > shownPicture.pixels.size()) {
        shownPicture.size = 0;  // a screen larger than the game's: always shown
        return;
    }
    for (int y = 0; y < screen.h; ++y) {
        std::memcpy(shownPicture.pixels.data() + rowBytes * y, Row(screen, y), rowBytes);
    }
    shownPicture.size = rowBytes * screen.h;
}

}  // namespace

PacingMode PacingFromEnvironment() {
    const char* setting = std::getenv("TALVEN_PACING");
    if (setting != nullptr && std::strcmp(setting, "efficient") == 0) {
        return PACING_EFFICIENT;
    }
    return PACING_EXACT;
}

void StartPacing() {
    pacingMode = PacingFromEnvironment();
}

void WaitUntilElapsed(std::uint32_t start, std::uint32_t period) {
    while (ReadTicks() - start < period) {
        Sleep(1);
    }
}

void StopFrameSchedule() {
    frameSchedule.running = false;
}

std::uint32_t StartPacedFrame(std::uint32_t periodMs) {
    if (pacingMode == PACING_EFFICIENT) {
        const std::int64_t now = ReadMonotonic();
        const std::int64_t period = std::int64_t{periodMs} * NS_PER_MS;
        if (!frameSchedule.running || now - frameSchedule.frameStart >= period) {
            frameSchedule = {true, now};
        }
    }
    return ReadTicks();
}

void WaitForFrameEnd(std::uint32_t start, std::uint32_t periodMs) {
    if (pacingMode != PACING_EFFICIENT) {
        WaitUntilElapsed(start, periodMs);
        return;
    }
    frameSchedule.frameStart += std::int64_t{periodMs} * NS_PER_MS;
    SleepUntil(frameSchedule.frameStart);
}

// In the browser the game draws onto the page's canvas, not into the
// screen's pixels, which therefore cannot tell a still picture; the page
// leaves unchanged frames out itself.
#if defined(__EMSCRIPTEN__)
constexpr bool SCREEN_PIXELS_SHOW_THE_PICTURE = false;
#else
constexpr bool SCREEN_PIXELS_SHOW_THE_PICTURE = true;
#endif

bool ShowFrame() {
    if (pacingMode != PACING_EFFICIENT || pictures.screen == nullptr ||
        !SCREEN_PIXELS_SHOW_THE_PICTURE) {
        PresentFrame();
        return true;
    }
    if (ScreenIsShown(*pictures.screen)) {
        return false;
    }
    PresentFrame();
    RememberScreen(*pictures.screen);
    return true;
}

void ForgetShownPicture() {
    shownPicture.size = 0;
}

void FollowWindowRequests() {
    if (ConsumeRequest(REQUEST_FULL_SCREEN)) {
        ToggleFullScreen();
        ForgetShownPicture();
    }
    if (ConsumeRequest(REQUEST_REDRAW)) {
        ForgetShownPicture();
    }
}
