#include "flow/pacing.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/buttons.h"
#include "flow/clock.h"
#include "presentation/full_screen.h"
#include "presentation/pictures.h"
#include "presentation/video_mode.h"

PacingMode pacingMode = PACING_EXACT;
FrameSchedule frameSchedule;

namespace {

// The picture efficient pacing last flipped, row by row without padding.
struct ShownPicture {
    bool known = false;
    std::vector<std::uint8_t> pixels;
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
    if (!shownPicture.known || shownPicture.pixels.size() != rowBytes * screen.h) {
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
    shownPicture.pixels.resize(rowBytes * screen.h);
    for (int y = 0; y < screen.h; ++y) {
        std::memcpy(shownPicture.pixels.data() + rowBytes * y, Row(screen, y), rowBytes);
    }
    shownPicture.known = true;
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

bool ShowFrame() {
    if (pacingMode != PACING_EFFICIENT || pictures.screen == nullptr) {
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
    shownPicture.known = false;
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
