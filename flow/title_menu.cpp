#include "flow/title_menu.h"

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/clock.h"
#include "flow/pacing.h"
#include "presentation/full_screen.h"
#include "presentation/renderer.h"
#include "presentation/video_mode.h"

namespace {

// At most one direction per frame: back (left, then up) before forward (right,
// then down). Returns how far the selection moves on, modulo MENU_ENTRIES:
// MENU_ENTRIES - 1 is one step back, 1 one step forward, 0 no step.
int MenuStep() {
    if (ConsumeLatch(LATCH_LEFT) || ConsumeLatch(LATCH_UP)) {
        return MENU_ENTRIES - 1;
    }
    if (ConsumeLatch(LATCH_RIGHT) || ConsumeLatch(LATCH_DOWN)) {
        return 1;
    }
    return 0;
}

// Efficient pacing times each pass from its start; exact pacing reads no clock
// in the menu.
std::uint32_t PassStart() {
    return pacingMode == PACING_EFFICIENT ? ReadTicks() : 0;
}

// Exact pacing sleeps 1 ms after every pass, before the confirmation is
// tested, which lets the menu pass about 800 times a second. Efficient pacing
// sleeps out the rest of MENU_PASS_MS, in one sleep, only when the menu goes
// on, so that a confirmation starts the game at once. A sleep sets no latch,
// so both orders confirm in the same pass.
void SleepBeforeConfirming() {
    if (pacingMode == PACING_EXACT) {
        Sleep(1);
    }
}

// The menu has no minimum pass length to hold, so the sleep is not checked
// again: a pass that ends a little early only shortens the wait for a press.
void WaitForNextPass(std::uint32_t passStart) {
    if (pacingMode != PACING_EFFICIENT) {
        return;
    }
    if (const std::uint32_t elapsed = ReadTicks() - passStart; elapsed < MENU_PASS_MS) {
        Sleep(MENU_PASS_MS - elapsed);
    }
}

}  // namespace

MenuChoice RunTitleMenu(GameRecord& record) {
    int selection = CHOICE_RESUME;
    for (;;) {
        const std::uint32_t passStart = PassStart();
        PollButtons();
        if (QuitRequested() || ConsumeRequest(REQUEST_BACK)) {
            return CHOICE_QUIT;
        }
        FollowWindowRequests();
        if (const int step = MenuStep(); step != 0) {
            selection = (selection + step) % MENU_ENTRIES;
            record.soundRequests |= SOUND_REFUSED;
        }
        DrawMenu(static_cast<std::int16_t>(selection));
        ShowFrame();
        PlayRequestedSounds(record);
        SleepBeforeConfirming();
        if (ConsumeLatch(LATCH_SHOULDER)) {
            return static_cast<MenuChoice>(selection);
        }
        WaitForNextPass(passStart);
    }
}
