// talven_alloc_probe: the main thread's heap allocations step by step from
// start-up, with the harness's counting allocator: the first and second
// use of each kind of drawing and of the flip, then 100 play frames split by
// phase, then the frame that ends a game with and without a new best score
// (allocations and time). The frame allocation test asserts the steady state;
// this program shows what lies outside it. Dummy drivers unless
// SDL_VIDEODRIVER / SDL_AUDIODRIVER say otherwise (e.g. x11 under Xvfb).
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/scene.h"
#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/play_loop.h"
#include "harness/allocation_counter.h"
#include "model/board_rules.h"
#include "presentation/renderer.h"
#include "presentation/video_mode.h"

namespace {

long Count(const std::function<void()>& step) {
    StartCounting();
    step();
    return StopCounting().thisThread;
}

// The player at (0, 0) under a pair that refuses the carried element, one
// frame before the scroll that pushes the player off the board.
GameRecord DoomedRecord(std::int32_t bestScore) {
    GameRecord record = BoardRecord(0, 1);
    record.cursorColumn = 0;
    record.board[CellIndex(0, 1)] = 0x23;
    record.score = 100;
    record.bestScore = bestScore;
    return record;
}

}  // namespace

int main() {
    HeadlessGame game;
    if (!game.started) {
        std::fprintf(stderr, "the game did not start: %s\n", SDL_GetError());
        return 1;
    }
    const GameRecord full = BoardRecord(BOARD_CELLS, 40);
    const auto draw = [&] { DrawFrame(full); };
    std::printf("first full-board DrawFrame: %ld\n", Count(draw));
    std::printf("second full-board DrawFrame: %ld\n", Count(draw));
    std::printf("first PresentFrame: %ld\n", Count(PresentFrame));
    std::printf("second PresentFrame: %ld\n", Count(PresentFrame));
    std::printf("first DrawMenu: %ld\n", Count([] { DrawMenu(0); }));
    std::printf("second DrawMenu: %ld\n", Count([] { DrawMenu(0); }));

    // Twice 100 play frames: the first hundred still meet first uses (the
    // second cursor picture appears when the cursor blinks).
    constexpr int FRAMES = 100;
    for (const char* which : {"first", "next"}) {
        long update = 0, drawn = 0, presented = 0, sounded = 0;
        GameRecord record = full;
        for (int frame = 0; frame < FRAMES; ++frame) {
            record = full;
            record.countdown = static_cast<std::int16_t>(40 - frame % 3);
            inputState.buttonLatches[LATCH_LEFT + frame % 2] = 1;
            update += Count([&] { UpdatePlayFrame(record); });
            drawn += Count([&] { DrawFrame(record); });
            presented += Count(PresentFrame);
            sounded += Count([&] { PlayRequestedSounds(record); });
        }
        std::printf(
            "%s %d play frames: UpdatePlayFrame %ld, DrawFrame %ld, PresentFrame %ld, "
            "PlayRequestedSounds %ld\n",
            which, FRAMES, update, drawn, presented, sounded);
    }

    for (const bool newBest : {true, false}) {
        GameRecord doomed = DoomedRecord(newBest ? 0 : 1000000);
        const auto start = std::chrono::steady_clock::now();
        const long count = Count([&] { UpdatePlayFrame(doomed); });
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::printf(
            "UpdatePlayFrame that ends the game %s: %ld allocations, %.3f ms (playing %d)\n",
            newBest ? "with a new best" : "without a new best", count, took.count(),
            doomed.playing);
    }
    return 0;
}
