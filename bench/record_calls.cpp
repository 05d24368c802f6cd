// talven_calls SCENE FRAMES: runs FRAMES frames of a scene and prints every
// SDL call our code made in them, one per line, "frame" after each frame. It
// is linked with --wrap for the five SDL functions a frame calls, so the
// wrappers below sit between our code and SDL in this program only; the
// programs that measure run without them and read this program's output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/scene.h"
#include "bench/sdl_calls.h"

extern "C" {
int __real_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* from, SDL_Surface* dst, SDL_Rect* at);
int __real_SDL_FillRect(SDL_Surface* dst, SDL_Rect* at, Uint32 colour);
int __real_SDL_Flip(SDL_Surface* screen);
int __real_SDL_PollEvent(SDL_Event* event);
int __real_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks);
}

namespace {

bool recording = false;
bool faulty = false;  // a call this format cannot express was seen

void Print(const SdlCall& call) {
    std::printf("%s\n", FormatCall(call).c_str());
}

}  // namespace

extern "C" int __wrap_SDL_UpperBlit(SDL_Surface* src, SDL_Rect* from, SDL_Surface* dst,
                                    SDL_Rect* at) {
    SdlCall call;
    if (recording) {
        call.kind = CallKind::Blit;
        call.picture = NumberOfPicture(src);
        call.partial = from != nullptr;
        if (from != nullptr)
            call.from = *from;
        if (at != nullptr)
            call.at = *at;
        faulty = faulty || call.picture < 0 || at == nullptr || dst != PictureNumbered(-2);
    }
    const int status = __real_SDL_UpperBlit(src, from, dst, at);
    if (recording) {
        if (at != nullptr)
            call.drawn = *at;
        Print(call);
    }
    return status;
}

extern "C" int __wrap_SDL_FillRect(SDL_Surface* dst, SDL_Rect* at, Uint32 colour) {
    SdlCall call;
    if (recording) {
        call.kind = CallKind::Fill;
        call.colour = colour;
        if (at != nullptr)
            call.at = *at;
        faulty = faulty || at == nullptr || dst != PictureNumbered(-2);
    }
    const int status = __real_SDL_FillRect(dst, at, colour);
    if (recording) {
        if (at != nullptr)
            call.drawn = *at;
        Print(call);
    }
    return status;
}

extern "C" int __wrap_SDL_Flip(SDL_Surface* screen) {
    if (recording) {
        faulty = faulty || screen != PictureNumbered(-2);
        SdlCall call;
        call.kind = CallKind::Flip;
        Print(call);
    }
    return __real_SDL_Flip(screen);
}

extern "C" int __wrap_SDL_PollEvent(SDL_Event* event) {
    if (recording) {
        SdlCall call;
        call.kind = CallKind::Poll;
        Print(call);
    }
    return __real_SDL_PollEvent(event);
}

extern "C" int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
    if (recording) {
        SdlCall call;
        call.kind = CallKind::Sound;
        call.channel = channel;
        call.slot = NumberOfSound(chunk);
        call.loops = loops;
        call.ticks = ticks;
        faulty = faulty || call.slot < 0;
        Print(call);
    }
    return __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCENE FRAMES\n", argv[0]);
        return 2;
    }
    const auto scene = SceneNamed(argv[1]);
    const int frames = std::atoi(argv[2]);
    if (!scene || frames <= 0) {
        std::fprintf(stderr, "%s: unknown scene or bad frame count\n", argv[0]);
        return 2;
    }
    HeadlessGame game;
    if (!game.started) {
        std::fprintf(stderr, "%s: the game did not start: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    SceneState state;
    EnterScene(*scene, state);
    for (int frame = 0; frame < frames; ++frame) {
        recording = true;
        RunSceneFrame(*scene, state);
        recording = false;
        std::printf("frame\n");
    }
    if (faulty) {
        std::fprintf(stderr, "%s: a call drew to or from a surface the list cannot name\n",
                     argv[0]);
        return 1;
    }
    return 0;
}
