// How the loops wait between frames. Exact pacing is the game's own: the play
// loop sleeps in 1 ms steps until its frame has lasted 60 ms, and the title menu
// sleeps 1 ms after each pass. Efficient pacing, which desktop launchers choose
// with TALVEN_PACING=efficient, waits the same frames out in one sleep each and
// lets the title menu pass about 60 times a second instead of about 800. Only
// the waiting differs: both draw, sound and save the same frames.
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
// lengthens the wait. Exact pacing sleeps 1 ms between readings; efficient
// pacing sleeps the whole rest at once, then reads the ticks again.
void WaitUntilElapsed(std::uint32_t start, std::uint32_t period);
