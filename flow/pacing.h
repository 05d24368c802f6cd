// How the loops wait between frames. Exact pacing is the game's own: the play
// loop sleeps in 1 ms steps until its frame has lasted 60 ms, and the title menu
// sleeps 1 ms after each pass. Efficient pacing, which desktop launchers choose
// with TALVEN_PACING=efficient, waits the same frames out in one sleep each to
// a deadline on a schedule, lets the title menu pass about 60 times a second
// instead of about 800, and shows a picture only when it differs from the one
// on the screen. Both draw, sound and save the same frames.
#pragma once

#include <cstdint>

enum PacingMode : int { PACING_EXACT = 0, PACING_EFFICIENT = 1 };

// Chosen once at start-up (StartPacing); exact until then.
extern PacingMode pacingMode;

// Length of an efficient title-menu pass: a press waits at most one pass for
// the poll that takes it, so it reaches the screen within about 16 ms.
constexpr std::uint32_t MENU_PASS_MS = 16;

// PACING_EFFICIENT when the environment holds TALVEN_PACING=efficient, else
// PACING_EXACT.
PacingMode PacingFromEnvironment();

// Sets pacingMode from the environment.
void StartPacing();

// Waits until `period` ms have passed since the tick reading `start`, taking
// the difference as unsigned so that the counter's wrap neither stops nor
// lengthens the wait, sleeping 1 ms between readings.
void WaitUntilElapsed(std::uint32_t start, std::uint32_t period);

// Efficient play frames keep to a schedule on the monotonic clock: each wait
// ends at a deadline exactly one period after the previous one, so that no
// sleep's overshoot and no tick rounding lengthens the next frame. A frame
// that starts a whole period or more behind its scheduled start begins a new
// schedule from its own start: after a stall the frames go on at their pace,
// never in a burst, and never two at once.
struct FrameSchedule {
    bool running = false;
    std::int64_t frameStart = 0;  // ns: the scheduled start of the frame under way
};
extern FrameSchedule frameSchedule;

// Ends the schedule: the next frame starts a new one (a play run's first frame).
void StopFrameSchedule();

// The frame's start: in exact pacing a tick reading, which the wait measures
// from; efficient pacing also puts the frame on the schedule.
std::uint32_t StartPacedFrame(std::uint32_t periodMs);

// Waits out the frame begun at `start`: exact pacing as WaitUntilElapsed,
// efficient pacing until the schedule's deadline.
void WaitForFrameEnd(std::uint32_t start, std::uint32_t periodMs);

// Shows the drawn screen. Exact pacing flips every time. Efficient pacing
// flips only when the screen differs from the picture it last showed, or when
// the shown picture was forgotten; a still picture is not presented again.
// Returns whether it flipped.
bool ShowFrame();

// The window no longer holds the picture last shown (a new size, or parts
// of it uncovered): the next ShowFrame flips.
void ForgetShownPicture();

// The window requests of the last poll: a full-screen toggle, and a window
// whose picture must be shown again.
void FollowWindowRequests();
