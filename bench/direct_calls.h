// Issuing recorded SDL calls directly: the floor of a frame, what its drawing,
// presenting, polling and sounds cost SDL with none of our code around them.
#pragma once

#include <string>
#include <vector>

#include "bench/scene.h"
#include "bench/sdl_calls.h"

// A recorded call with its picture and sound resolved to this process's.
struct DirectCall {
    CallKind kind;
    SDL_Surface* picture;
    Mix_Chunk* chunk;
    bool partial;
    SDL_Rect from;
    SDL_Rect at;
    Uint32 colour;
    int channel, loops, ticks;
};
using DirectFrame = std::vector<DirectCall>;

// Runs the recorder (talven_calls, or $TALVEN_CALLS when set) on a scene for
// the number of frames; exits the program with a message when that fails.
std::vector<FrameCalls> RecordedCalls(const std::string& scene, int frames);

std::vector<DirectFrame> Resolve(const std::vector<FrameCalls>& frames);

// Issues the calls of one frame, in order, straight to SDL.
void IssueDirectly(const DirectFrame& frame);

// Runs the scene's frames with our code and, from the same start, the
// recorded calls; true when both leave the same pixels on the screen. The
// state is left as EnterScene leaves it.
bool ReplayMatches(const Scene& scene, SceneState& state, const std::vector<DirectFrame>& frames);
