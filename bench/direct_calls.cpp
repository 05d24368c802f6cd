/*
 * Turns a scene's SDL calls, printed as text by a recorder process, into lists that can be
 * replayed against this process's screen. RecordedCalls parses the text into frames, Resolve swaps
 * picture and sound numbers for live pointers, and IssueDirectly sends one such frame to SDL.
 * ReplayMatches checks a resolved list against our own drawing. The pointers are borrowed, so
 * resolving needs pictures and sounds already loaded, and they must stay loaded while the list is
 * in use.
 */
#include "bench/direct_calls.h"

#include <cstdio>
#include <cstdlib>

#include "devices/sound.h"
#include "presentation/pictures.h"

std::vector<FrameCalls> RecordedCalls(const std::string& scene, int frames) {
    const char* recorder = std::getenv("TALVEN_CALLS");
    const std::string command = std::string(recorder != nullptr ? recorder : TALVEN_CALLS_BINARY) +
                                " " + scene + " " + std::to_string(frames);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::fprintf(stderr, "cannot run %s\n", command.c_str());
        std::exit(1);
    }
    // The last element is the frame being filled, and a "frame" line closes it by opening another.
    // Two recorded frames thus give three elements, the third empty.
    std::vector<FrameCalls> recorded(1);
    char line[256];
    bool wellFormed = true;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text == "frame") {
            recorded.emplace_back();
            continue;
        }
        SdlCall call;
        // ParseCall stands first so that it still runs after an earlier line has failed; one bad
        // line keeps the flag false to the end.
        wellFormed = ParseCall(text, call) && wellFormed;
        recorded.back().push_back(call);
    }
    recorded.pop_back();  // the empty frame after the last "frame"
    const int status = pclose(pipe);
    // The count catches a recorder that exits with 0 but printed too few or too many frames.
    if (status != 0 || !wellFormed || static_cast<int>(recorded.size()) != frames) {
        std::fprintf(stderr, "%s failed (status %d, %zu frames)\n", command.c_str(), status,
                     recorded.size());
        std::exit(1);
    }
    return recorded;
}

std::vector<DirectFrame> Resolve(const std::vector<FrameCalls>& frames) {
    std::vector<DirectFrame> resolved;
    for (const FrameCalls& frame : frames) {
        DirectFrame& out = resolved.emplace_back();
        // The slot is looked up for sound calls alone; other kinds carry a null chunk.
        for (const SdlCall& call : frame) {
            out.push_back(DirectCall{call.kind, PictureNumbered(call.picture),
                                     call.kind == CallKind::Sound ? soundSlots[call.slot] : nullptr,
                                     call.partial, call.from, call.at, call.colour, call.channel,
                                     call.loops, call.ticks});
        }
    }
    return resolved;
}

void IssueDirectly(const DirectFrame& frame) {
    SDL_Surface* const screen = pictures.screen;
    for (const DirectCall& call : frame) {
        switch (call.kind) {
            case CallKind::Blit: {
                // SDL writes the clipped rectangle back, so each call gets a copy.
                SDL_Rect from = call.from;
                SDL_Rect at = call.at;
                // A null source rectangle makes SDL draw the whole picture.
                SDL_UpperBlit(call.picture, call.partial ? &from : nullptr, screen, &at);
                break;
            }
            case CallKind::Fill: {
                SDL_Rect at = call.at;
                SDL_FillRect(screen, &at, call.colour);
                break;
            }
            case CallKind::Flip:
                SDL_Flip(screen);
                break;
            case CallKind::Poll: {
                // Takes at most one event off the queue and drops it.
                SDL_Event event;
                SDL_PollEvent(&event);
                break;
            }
            case CallKind::Sound:
                Mix_PlayChannelTimed(call.channel, call.chunk, call.loops, call.ticks);
                break;
        }
    }
}

bool ReplayMatches(const Scene& scene, SceneState& state, const std::vector<DirectFrame>& frames) {
    EnterScene(scene, state);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        RunSceneFrame(scene, state);
    }
    // A copy of the pixels, taken before EnterScene and the replay draw over them.
    const std::vector<std::uint8_t> ours = ScreenBytes();
    EnterScene(scene, state);
    for (const DirectFrame& frame : frames) {
        IssueDirectly(frame);
    }
    const bool same = ScreenBytes() == ours;
    EnterScene(scene, state);
    return same;
}
