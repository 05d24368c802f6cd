// talven_xshm_floor play|menu: the cheapest way this machine has to show the
// game's picture in a 960x720 window, for scripts/power.sh to measure beside
// the game: no SDL, no renderer, only Xlib and its shared-memory images. A
// 320x240 16-bit picture is scaled three times (whole steps, each pixel a
// 3x3 square) into a 32-bit shared-memory image, which XShmPutImage shows.
//   play: a new picture every 60 ms, each sleep to an absolute deadline;
//   menu: the picture once, then a look at the X queue every 16 ms, as a
//         still title waits for a press.
// Ends on SIGTERM or SIGINT.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/monotonic_clock.h"

namespace {

constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;
constexpr int SCALE = 3;
constexpr std::int64_t PLAY_PERIOD_NS = 60'000'000;
constexpr std::int64_t MENU_PERIOD_NS = 16'000'000;

volatile sig_atomic_t stopping = 0;

void Stop(int) {
    stopping = 1;
}

void SleepUntil(std::int64_t deadline) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
    at.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

// RGB565 to the image's 32-bit pixels, each repeated SCALE times across and down.
void ScaleInto(const std::vector<std::uint16_t>& picture, XImage& image) {
    for (int y = 0; y < HEIGHT; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.data + y * SCALE * image.bytes_per_line);
        for (int x = 0; x < WIDTH; ++x) {
            const std::uint16_t p = picture[static_cast<std::size_t>(y * WIDTH + x)];
            const std::uint32_t rgb =
                ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x1Fu) << 3);
            for (int i = 0; i < SCALE; ++i) {
                row[x * SCALE + i] = rgb;
            }
        }
        for (int i = 1; i < SCALE; ++i) {
            std::memcpy(image.data + (y * SCALE + i) * image.bytes_per_line, row,
                        static_cast<std::size_t>(WIDTH * SCALE * 4));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool play = argc == 2 && std::strcmp(argv[1], "play") == 0;
    const bool menu = argc == 2 && std::strcmp(argv[1], "menu") == 0;
    if (!play && !menu) {
        std::fprintf(stderr, "usage: %s play|menu\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, Stop);
    signal(SIGINT, Stop);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        std::fprintf(stderr, "no X display with shared-memory images\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, WIDTH * SCALE,
                            HEIGHT * SCALE, 0, 0, BlackPixel(display, screen));
    XStoreName(display, window, "TALVEN floor");
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo shm{};
    XImage* image = XShmCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap,
                                    nullptr, &shm, WIDTH * SCALE, HEIGHT * SCALE);
    if (image == nullptr || image->bits_per_pixel != 32) {
        std::fprintf(stderr, "no 32-bit shared-memory image\n");
        return 1;
    }
    shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line * image->height),
                       IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(display, &shm);
    XSync(display, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go

    std::vector<std::uint16_t> picture(WIDTH * HEIGHT);
    std::uint16_t colour = 0x1234;
    const std::int64_t period = play ? PLAY_PERIOD_NS : MENU_PERIOD_NS;
    std::int64_t deadline = NowNs();
    bool shown = false;
    while (stopping == 0) {
        bool exposed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            exposed = exposed || event.type == Expose;
            if (event.type == KeyPress) {
                colour ^= 0xFFFF;
                shown = false;
            }
        }
        if (play || !shown || exposed) {
            colour = static_cast<std::uint16_t>(play ? colour + 1 : colour);
            std::fill(picture.begin(), picture.end(), colour);
            ScaleInto(picture, *image);
            XShmPutImage(display, window, gc, image, 0, 0, 0, 0, WIDTH * SCALE, HEIGHT * SCALE,
                         False);
            XSync(display, False);
            shown = true;
        }
        deadline += period;
        SleepUntil(deadline);
    }
    XShmDetach(display, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(display);
    return 0;
}
