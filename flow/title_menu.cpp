#include "flow/title_menu.h"

#include "devices/buttons.h"
#include "devices/sound.h"
#include "flow/clock.h"
#include "presentation/full_screen.h"
#include "presentation/renderer.h"
#include "presentation/video.h"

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

}  // namespace

MenuChoice RunTitleMenu(GameRecord& record) {
    int selection = CHOICE_RESUME;
    for (;;) {
        PollButtons();
        if (QuitRequested() || ConsumeRequest(REQUEST_BACK)) {
            return CHOICE_QUIT;
        }
        if (ConsumeRequest(REQUEST_FULL_SCREEN)) {
            ToggleFullScreen();
        }
        if (const int step = MenuStep(); step != 0) {
            selection = (selection + step) % MENU_ENTRIES;
            record.soundRequests |= SOUND_REFUSED;
        }
        DrawMenu(static_cast<std::int16_t>(selection));
        PresentFrame();
        PlayRequestedSounds(record);
        Sleep(1);
        if (ConsumeLatch(LATCH_SHOULDER)) {
            return static_cast<MenuChoice>(selection);
        }
    }
}
