// talven_frames SCENE ours|direct|memcpy FRAMES: runs FRAMES frames of one
// scene inside talven_measured_frames, and nothing else there, for
// valgrind --tool=callgrind --collect-atstart=no
//         --toggle-collect=talven_measured_frames
// "ours" is our code for the scene, "direct" the same SDL calls issued from
// the recorded list (the same frames: both start from the scene's seed),
// "memcpy" one copy of a 320x240 16-bit frame per frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/direct_calls.h"
#include "bench/scene.h"
#include "presentation/screen_layout.h"

namespace {

constexpr std::size_t FRAME_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT * 2;
alignas(64) std::uint8_t copyFrom[FRAME_BYTES];
alignas(64) std::uint8_t copyTo[FRAME_BYTES];

enum class Mode { Ours, Direct, Memcpy };

}  // namespace

extern "C" __attribute__((noinline)) void talven_measured_frames(
    Mode mode, const Scene& scene, SceneState& state, const std::vector<DirectFrame>& frames,
    int count) {
    for (int frame = 0; frame < count; ++frame) {
        switch (mode) {
            case Mode::Ours:
                RunSceneFrame(scene, state);
                break;
            case Mode::Direct:
                IssueDirectly(frames[frame]);
                break;
            case Mode::Memcpy: {
                // Opaque pointers: the compiler may neither drop nor hoist the copy.
                std::uint8_t* to = copyTo;
                const std::uint8_t* from = copyFrom;
                asm volatile("" : "+r"(to), "+r"(from));
                std::memcpy(to, from, FRAME_BYTES);
                asm volatile("" : : "r"(to) : "memory");
                break;
            }
        }
    }
}

int main(int argc, char** argv) {
    const auto scene = argc == 4 ? SceneNamed(argv[1]) : std::nullopt;
    const std::string modeName = argc == 4 ? argv[2] : "";
    const int count = argc == 4 ? std::atoi(argv[3]) : 0;
    const Mode mode = modeName == "direct"   ? Mode::Direct
                      : modeName == "memcpy" ? Mode::Memcpy
                                             : Mode::Ours;
    if (!scene || (modeName != "ours" && modeName != "direct" && modeName != "memcpy") ||
        count <= 0) {
        std::fprintf(stderr, "usage: %s SCENE ours|direct|memcpy FRAMES\n", argv[0]);
        return 2;
    }
    HeadlessGame game;
    if (!game.started) {
        std::fprintf(stderr, "the game did not start: %s\n", SDL_GetError());
        return 1;
    }
    SceneState state;
    std::vector<DirectFrame> frames;
    if (mode == Mode::Direct) {
        const std::vector<FrameCalls> calls = RecordedCalls(scene->name, count);
        frames = Resolve(calls);
        if (!ReplayMatches(*scene, state, frames)) {
            std::fprintf(stderr, "the recorded calls of %s do not redraw its screen\n",
                         scene->name.c_str());
            return 1;
        }
        long pixels = 0, total = 0;
        for (const FrameCalls& frame : calls) {
            pixels += DrawnPixels(frame);
            total += static_cast<long>(frame.size());
        }
        std::printf("%s: %.1f SDL calls and %.0f pixels drawn per frame\n", scene->name.c_str(),
                    static_cast<double>(total) / count, static_cast<double>(pixels) / count);
    }
    EnterScene(*scene, state);
    talven_measured_frames(mode, *scene, state, frames, count);
    return 0;
}
