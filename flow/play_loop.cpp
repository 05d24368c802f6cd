/*
 * Runs a game frame by frame until the player asks to leave. Each frame polls the buttons, applies
 * at most one move, counts down to the next scroll, then draws, plays sounds and waits. The steps
 * share the game record: a move sets its sound requests afresh and later steps add bits, so the
 * move must come first.
 */
#include "flow/play_loop.h"

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/pacing.h"
#include "model/board_rules.h"
#include "persistence/save_files.h"
#include "presentation/full_screen.h"
#include "presentation/renderer.h"
#include "presentation/video_mode.h"

namespace {

// Shoulder before start: when both are latched, start stays set. Escape and
// closing the window on a desktop end the run the same way.
bool EndRequested() {
    const bool button = ConsumeLatch(LATCH_SHOULDER) || ConsumeLatch(LATCH_START);
    // Consumed in its own statement, so a latched button cannot short-circuit it and leave the
    // request for a later frame.
    const bool back = ConsumeRequest(REQUEST_BACK);
    return button || back || QuitRequested();
}

// At most one move, from the first latched direction; the rest wait.
void MakeMove(GameRecord& record) {
    const std::int32_t scoreBefore = record.score;
    int moved;
    if (ConsumeLatch(LATCH_LEFT)) {
        moved = MoveLeft(record);
    } else if (ConsumeLatch(LATCH_RIGHT)) {
        moved = MoveRight(record);
    } else if (ConsumeLatch(LATCH_UP)) {
        moved = MoveUp(record);
    } else if (ConsumeLatch(LATCH_DOWN)) {
        moved = MoveDown(record);
    } else {
        record.soundRequests = 0;
        return;
    }
    if (!moved) {
        record.soundRequests = SOUND_REFUSED;
    } else {
        record.soundRequests = record.score > scoreBefore ? SOUND_TAKE : 0;
    }
}

// Only a score strictly above the best counts as new; equalling it gives the plain game-over
// message.
void EndGame(GameRecord& record) {
    record.playing = 0;
    if (record.bestScore < record.score) {
        record.bestScore = record.score;
        record.message = MESSAGE_NEW_BEST;
        SaveBestScore(record);
    } else {
        record.message = MESSAGE_GAME_OVER;
    }
}

// A countdown of 3 drops to 2, then 1, and the third call scrolls. The reload uses the interval as
// it stood before UpdateInterval.
void CountDown(GameRecord& record) {
    record.countdown = static_cast<std::int16_t>(record.countdown - 1);
    if (record.countdown > 0) {
        return;
    }
    if (ScrollStep(record) == 0) {
        EndGame(record);
    }
    record.soundRequests |= SOUND_SCROLL;
    record.countdown = record.interval;
    UpdateInterval(record);
}

}  // namespace

LeaveRequest UpdatePlayFrame(GameRecord& record) {
    PollButtons();
    const LeaveRequest leave{EndRequested(), record.playing};
    if (record.playing == 1) {
        MakeMove(record);
    }
    // Tested before CountDown, so during play the warning sounds in the frame that takes the
    // countdown from 8 to 7.
    if (record.countdown == WARNING_COUNTDOWN && record.score < FAST_SCORE) {
        record.soundRequests |= SOUND_WARNING;
    }
    if (record.playing == 1) {
        CountDown(record);
    }
    return leave;
}

LeaveRequest RunPlayFrame(GameRecord& record) {
    const std::uint32_t frameStart = StartPacedFrame(FRAME_MS);
    const LeaveRequest leave = UpdatePlayFrame(record);
    // The poll's window requests, before the frame is shown in the new size.
    FollowWindowRequests();
    DrawFrame(record);
    ShowFrame();
    PlayRequestedSounds(record);
    // Comes last so that work counts towards the frame: after 20 ms of it, exact pacing waits only
    // the remaining 40.
    WaitForFrameEnd(frameStart, FRAME_MS);
    return leave;
}

std::uint8_t RunPlayLoop(GameRecord& record) {
    StopFrameSchedule();
    for (;;) {
        if (const LeaveRequest leave = RunPlayFrame(record); leave.requested) {
            return leave.playing;
        }
    }
}
