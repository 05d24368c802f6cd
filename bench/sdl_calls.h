// The SDL calls a frame makes, as data: recorded once from the running game by
// talven_calls, then issued again directly, with none of our code around them,
// as the floor our frames are compared with.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <string>
#include <vector>

enum class CallKind : char {
    Blit = 'B',   // SDL_UpperBlit(picture, from or null, screen, at)
    Fill = 'F',   // SDL_FillRect(screen, at, colour)
    Flip = 'P',   // SDL_Flip(screen)
    Poll = 'E',   // SDL_PollEvent
    Sound = 'S',  // Mix_PlayChannelTimed(channel, soundSlots[slot], loops, ticks)
};

struct SdlCall {
    CallKind kind = CallKind::Poll;
    int picture = -1;      // Blit: number of the source picture (see PictureNumbered)
    bool partial = false;  // Blit: a source rectangle was given
    SDL_Rect from{};       // Blit: the source rectangle
    SDL_Rect at{};         // Blit, Fill: the rectangle as passed
    SDL_Rect drawn{};      // Blit, Fill: the rectangle SDL reported back after clipping
    Uint32 colour = 0;     // Fill
    int channel = 0, slot = 0, loops = 0, ticks = 0;  // Sound
};

using FrameCalls = std::vector<SdlCall>;

// The fourteen pictures in StartVideo's load order; the screen is -2 and an
// unknown surface -1.
SDL_Surface* PictureNumbered(int number);
int NumberOfPicture(const SDL_Surface* surface);
int NumberOfSound(const Mix_Chunk* chunk);

// One call per line; the end of a frame is the line "frame".
std::string FormatCall(const SdlCall& call);
bool ParseCall(const std::string& line, SdlCall& call);

// Pixels the drawing calls of a frame wrote (after clipping).
long DrawnPixels(const FrameCalls& frame);
