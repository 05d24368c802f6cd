#include "devices/game_pad.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "devices/handheld_button.h"

namespace {

constexpr const char* CONTROLLER_MODE_VARIABLE = "SDL12COMPAT_USE_GAME_CONTROLLERS";

// The compatibility layer reports itself as 1.2.50 or later; the original
// library (as on the handheld) never went past 1.2.15.
constexpr int FIRST_COMPATIBILITY_PATCH = 50;

// The face buttons go by position, since on the handheld they double as
// directions: west is A (left), east is B (right), south is X (down) and north
// is Y (up).
constexpr std::array<int, 15> HANDHELD_FOR_PAD = {
    BUTTON_X,       // south (A on an Xbox-style pad)
    BUTTON_B,       // east (B)
    BUTTON_A,       // west (X)
    BUTTON_Y,       // north (Y)
    BUTTON_SELECT,  // Back
    -1,             // Guide
    BUTTON_START,   // Start
    -1,             // left stick press
    -1,             // right stick press
    BUTTON_L,       // left shoulder
    BUTTON_R,       // right shoulder
    BUTTON_UP,      // d-pad up
    BUTTON_DOWN,    // d-pad down
    BUTTON_LEFT,    // d-pad left
    BUTTON_RIGHT,   // d-pad right
};

struct HatDirection {
    std::uint8_t bit;
    int button;
};
constexpr std::array<HatDirection, 4> HAT_DIRECTIONS = {
    HatDirection{SDL_HAT_UP, BUTTON_UP}, HatDirection{SDL_HAT_LEFT, BUTTON_LEFT},
    HatDirection{SDL_HAT_DOWN, BUTTON_DOWN}, HatDirection{SDL_HAT_RIGHT, BUTTON_RIGHT}};

bool ControllerModeOn() {
    const char* value = std::getenv(CONTROLLER_MODE_VARIABLE);
    return value != nullptr && std::strcmp(value, "0") != 0 && value[0] != '\0';
}

}  // namespace

PadLayout DetectPadLayout() {
    const SDL_version* linked = SDL_Linked_Version();
    const bool compatibilityLayer = linked != nullptr && linked->major == 1 && linked->minor == 2 &&
                                    linked->patch >= FIRST_COMPATIBILITY_PATCH;
    return compatibilityLayer && ControllerModeOn() ? PAD_GAME_CONTROLLER : PAD_HANDHELD;
}

int HandheldButtonForPadButton(int padButton) {
    if (padButton < 0 || padButton >= static_cast<int>(HANDHELD_FOR_PAD.size())) {
        return -1;
    }
    return HANDHELD_FOR_PAD[padButton];
}

int HandheldButtonsForHat(std::uint8_t before, std::uint8_t after, int buttons[4]) {
    int count = 0;
    for (const HatDirection& direction : HAT_DIRECTIONS) {
        if ((after & direction.bit) != 0 && (before & direction.bit) == 0) {
            buttons[count++] = direction.button;
        }
    }
    return count;
}

namespace {

// The d-pad buttons of each left-stick axis: towards negative, towards positive.
struct StickAxis {
    HandheldButton negative;
    HandheldButton positive;
};
constexpr std::array<StickAxis, 2> STICK_AXES = {StickAxis{BUTTON_LEFT, BUTTON_RIGHT},
                                                 StickAxis{BUTTON_UP, BUTTON_DOWN}};

// The way the axis is held after a move to `value`, from the way it was held:
// a hold lasts until the stick is back near the centre, and only a centred
// axis can take up a new hold.
std::int8_t HoldAfter(std::int8_t held, int value) {
    if ((held > 0 && value < STICK_RELEASE) || (held < 0 && value > -STICK_RELEASE)) {
        held = 0;
    }
    if (held == 0 && value >= STICK_PUSH) {
        return 1;
    }
    if (held == 0 && value <= -STICK_PUSH) {
        return -1;
    }
    return held;
}

}  // namespace

int HandheldButtonForStick(LeftStick& stick, int axis, int value) {
    if (axis < 0 || axis >= static_cast<int>(STICK_AXES.size())) {
        return -1;
    }
    std::int8_t& held = stick.held[static_cast<std::size_t>(axis)];
    const std::int8_t before = held;
    held = HoldAfter(before, value);
    if (held == before || held == 0) {
        return -1;
    }
    return held > 0 ? STICK_AXES[axis].positive : STICK_AXES[axis].negative;
}
