/*
 * Turns surfaces, sound chunks and whole calls into plain numbers and text lines, and back again,
 * so that a recorded frame holds no pointers and can be read in another run. The number lookups
 * read the live picture and sound tables at each call, so they give useful answers only while
 * those are loaded. FormatCall and ParseCall must agree on the letter and field order of each
 * kind; DrawnPixels works on the calls once they are in memory.
 */
#include "bench/sdl_calls.h"

#include <cstdio>

#include "devices/sound.h"
#include "presentation/pictures.h"

namespace {

constexpr int PICTURES = 14;

// Holds addresses of the picture fields, not their surfaces, so a picture loaded or replaced later
// is still found. The number must be 0 to 13, as nothing is checked here.
SDL_Surface* Slot(int number) {
    static SDL_Surface** const slots[PICTURES] = {
        &pictures.background, &pictures.element[0], &pictures.element[1], &pictures.element[2],
        &pictures.element[3], &pictures.shield,     &pictures.cursor[0],  &pictures.cursor[1],
        &pictures.gameOver,   &pictures.splash,     &pictures.option[0],  &pictures.option[1],
        &pictures.option[2],  &pictures.font,
    };
    return *slots[number];
}

}  // namespace

SDL_Surface* PictureNumbered(int number) {
    if (number == -2) {
        return pictures.screen;
    }
    return number >= 0 && number < PICTURES ? Slot(number) : nullptr;
}

// The null tests keep a null surface from matching the screen or a picture that is not loaded; it
// gives -1.
int NumberOfPicture(const SDL_Surface* surface) {
    if (surface != nullptr && surface == pictures.screen) {
        return -2;
    }
    for (int number = 0; number < PICTURES; ++number) {
        if (surface != nullptr && Slot(number) == surface) {
            return number;
        }
    }
    return -1;
}

int NumberOfSound(const Mix_Chunk* chunk) {
    for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) {
        if (chunk != nullptr && soundSlots[slot] == chunk) {
            return slot;
        }
    }
    return -1;
}

std::string FormatCall(const SdlCall& call) {
    // The longest line, a blit with every number at full width, takes 81 characters, so nothing is
    // cut off.
    char line[160];
    switch (call.kind) {
        case CallKind::Blit:
            // The width and height of the target are left out, since SDL's blit uses only its
            // position; ParseCall sets them to 0.
            std::snprintf(line, sizeof line, "B %d %d %d %d %d %d %d %d %d %d %d %d", call.picture,
                          call.partial ? 1 : 0, call.from.x, call.from.y, call.from.w, call.from.h,
                          call.at.x, call.at.y, call.drawn.x, call.drawn.y, call.drawn.w,
                          call.drawn.h);
            break;
        case CallKind::Fill:
            std::snprintf(line, sizeof line, "F %d %d %d %d %u %d %d %d %d", call.at.x, call.at.y,
                          call.at.w, call.at.h, call.colour, call.drawn.x, call.drawn.y,
                          call.drawn.w, call.drawn.h);
            break;
        case CallKind::Sound:
            std::snprintf(line, sizeof line, "S %d %d %d %d", call.channel, call.slot, call.loops,
                          call.ticks);
            break;
        case CallKind::Flip:
        case CallKind::Poll:
            // The kind's value is itself the letter that ParseCall switches on.
            std::snprintf(line, sizeof line, "%c", static_cast<char>(call.kind));
            break;
    }
    return line;
}

// Returns false for a line that is not a call, such as the "frame" separator, whose small f
// matches no case. The call is overwritten even then.
bool ParseCall(const std::string& line, SdlCall& call) {
    call = SdlCall{};
    if (line.empty()) {
        return false;
    }
    int v[12] = {};
    // Read as unsigned because a colour with its top bit set would not fit an int.
    unsigned colour = 0;
    switch (line[0]) {
        case 'B':
            if (std::sscanf(line.c_str(), "B %d %d %d %d %d %d %d %d %d %d %d %d", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                            &v[11]) != 12) {
                return false;
            }
            call.kind = CallKind::Blit;
            call.picture = v[0];
            call.partial = v[1] != 0;
            call.from = SDL_Rect{static_cast<Sint16>(v[2]), static_cast<Sint16>(v[3]),
                                 static_cast<Uint16>(v[4]), static_cast<Uint16>(v[5])};
            call.at = SDL_Rect{static_cast<Sint16>(v[6]), static_cast<Sint16>(v[7]), 0, 0};
            call.drawn = SDL_Rect{static_cast<Sint16>(v[8]), static_cast<Sint16>(v[9]),
                                  static_cast<Uint16>(v[10]), static_cast<Uint16>(v[11])};
            return true;
        case 'F':
            if (std::sscanf(line.c_str(), "F %d %d %d %d %u %d %d %d %d", &v[0], &v[1], &v[2],
                            &v[3], &colour, &v[4], &v[5], &v[6], &v[7]) != 9) {
                return false;
            }
            call.kind = CallKind::Fill;
            call.at = SDL_Rect{static_cast<Sint16>(v[0]), static_cast<Sint16>(v[1]),
                               static_cast<Uint16>(v[2]), static_cast<Uint16>(v[3])};
            call.colour = colour;
            call.drawn = SDL_Rect{static_cast<Sint16>(v[4]), static_cast<Sint16>(v[5]),
                                  static_cast<Uint16>(v[6]), static_cast<Uint16>(v[7])};
            return true;
        case 'S':
            if (std::sscanf(line.c_str(), "S %d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4) {
                return false;
            }
            call.kind = CallKind::Sound;
            call.channel = v[0];
            call.slot = v[1];
            call.loops = v[2];
            call.ticks = v[3];
            return true;
        case 'P':
        case 'E':
            call.kind = static_cast<CallKind>(line[0]);
            // These kinds carry no fields, so "P" is accepted and "P 1" refused.
            return line.size() == 1;
        default:
            return false;
    }
}

// Overlapping draws count each time: two full 320x240 fills give 153600.
long DrawnPixels(const FrameCalls& frame) {
    long pixels = 0;
    for (const SdlCall& call : frame) {
        if (call.kind == CallKind::Blit || call.kind == CallKind::Fill) {
            // Widened before multiplying, since two 16-bit sides can exceed an int.
            pixels += static_cast<long>(call.drawn.w) * call.drawn.h;
        }
    }
    return pixels;
}
