/*
 * Turns SDL events into one-shot flags that the rest of the program picks up when it is ready.
 * PollButtons drains the queue and hands each press to a helper, which translates it to a handheld
 * button number; PressButton then maps that number to a latch. Window events, Escape and the
 * full-screen keys set desktop requests instead. All of it meets in inputState, where a flag stays
 * set until ConsumeLatch or ConsumeRequest clears it, so StartInput has to run before the first
 * poll.
 */
#include "devices/buttons.h"

#include "devices/handheld_button.h"
#include "devices/hang_up.h"

// The zero initialiser gives desktopRequests their first state: StartInput resets the other fields
// but leaves these alone.
InputState inputState{};

namespace {

constexpr int NO_LATCH = -1;

// Latch set by each handheld button number 0 to 15; the diagonals set none.
constexpr std::array<int, LAST_LATCH_BUTTON + 1> LATCH_OF_BUTTON = {
    LATCH_UP,    NO_LATCH,    LATCH_LEFT,  NO_LATCH,    LATCH_DOWN,     NO_LATCH,
    LATCH_RIGHT, NO_LATCH,    LATCH_START, LATCH_START, LATCH_SHOULDER, LATCH_SHOULDER,
    LATCH_LEFT,  LATCH_RIGHT, LATCH_DOWN,  LATCH_UP,
};

// The range check also absorbs the -1 that the key, pad and stick translations return for "no
// button". Button 13 (B) sets LATCH_RIGHT, just as 6 does. A latch is a flag, not a count: two
// presses before it is consumed act as one.
void PressButton(int button) {
    if (button < 0 || button > LAST_LATCH_BUTTON) {
        return;
    }
    const int latch = LATCH_OF_BUTTON[button];
    if (latch != NO_LATCH) {
        inputState.buttonLatches[latch] = 1;
    }
}

// Button 0 is up on the handheld, but on a standard pad it is south, which becomes BUTTON_X (14)
// and so LATCH_DOWN.
void PressJoystickButton(int button) {
    PressButton(inputState.padLayout == PAD_GAME_CONTROLLER ? HandheldButtonForPadButton(button)
                                                            : button);
}

// A standard-layout pad may report its d-pad as a hat: a direction that
// appears is a press of that d-pad button.
void MoveHat(const SDL_JoyHatEvent& hat) {
    if (inputState.padLayout != PAD_GAME_CONTROLLER || hat.hat != 0) {
        return;
    }
    int buttons[4];
    const int count = HandheldButtonsForHat(inputState.lastHat, hat.value, buttons);
    for (int i = 0; i < count; ++i) {
        PressButton(buttons[i]);
    }
    // Kept for the next comparison: going from right to up-right then presses only up.
    inputState.lastHat = hat.value;
}

// A standard-layout pad's left stick steps like its d-pad, one press a push.
void MoveStick(const SDL_JoyAxisEvent& axis) {
    if (inputState.padLayout != PAD_GAME_CONTROLLER) {
        return;
    }
    // The call updates leftStick as well: readings of 20000, 10000, 20000 press once, as 10000 is
    // not yet within STICK_RELEASE.
    PressButton(HandheldButtonForStick(inputState.leftStick, axis.axis, axis.value));
}

// F11, or Alt with either Enter key. Alt+Enter is that alone: plain Enter
// stands for the R shoulder, which would also leave a game.
bool AsksForFullScreen(const SDL_keysym& key) {
    if (key.sym == SDLK_F11) {
        return true;
    }
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    return enter && (key.mod & KMOD_ALT) != 0;
}

void PressKey(const SDL_keysym& key) {
    if (key.sym == SDLK_ESCAPE) {
        inputState.desktopRequests[REQUEST_BACK] = 1;
        return;
    }
    // Must come before ButtonForKey, which ignores modifiers and would take Alt+Enter for the R
    // shoulder.
    if (AsksForFullScreen(key)) {
        inputState.desktopRequests[REQUEST_FULL_SCREEN] = 1;
        return;
    }
    PressButton(ButtonForKey(key.sym));
}

}  // namespace

int ButtonForKey(SDLKey key) {
    switch (key) {
        case SDLK_UP:
            return BUTTON_UP;
        case SDLK_LEFT:
            return BUTTON_LEFT;
        case SDLK_DOWN:
            return BUTTON_DOWN;
        case SDLK_RIGHT:
            return BUTTON_RIGHT;
        case SDLK_BACKSPACE:
            return BUTTON_START;
        case SDLK_TAB:
            return BUTTON_SELECT;
        case SDLK_SPACE:
        case SDLK_q:
            return BUTTON_L;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_e:
            return BUTTON_R;
        case SDLK_j:
            return BUTTON_A;
        case SDLK_l:
            return BUTTON_B;
        case SDLK_k:
            return BUTTON_X;
        case SDLK_i:
            return BUTTON_Y;
        default:
            return -1;
    }
}

// Having no joystick counts as success, since the keys still work; only one that is present but
// cannot be opened gives false.
bool StartInput() {
    inputState.buttonLatches.fill(0);
    inputState.joystickHandle = nullptr;
    inputState.padLayout = PAD_HANDHELD;
    inputState.lastHat = 0;
    inputState.leftStick = LeftStick{};
    CatchHangUp();
    if (SDL_NumJoysticks() <= 0) {
        return true;
    }
    inputState.joystickHandle = SDL_JoystickOpen(0);
    if (inputState.joystickHandle == nullptr) {
        return false;
    }
    // Only a joystick that is really there can report another layout.
    inputState.padLayout = DetectPadLayout();
    return true;
}

void PollButtons() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_JOYBUTTONDOWN:
                PressJoystickButton(event.jbutton.button);
                break;
            case SDL_JOYHATMOTION:
                MoveHat(event.jhat);
                break;
            case SDL_JOYAXISMOTION:
                MoveStick(event.jaxis);
                break;
            case SDL_KEYDOWN:
                PressKey(event.key.keysym);
                break;
            case SDL_QUIT:
                inputState.desktopRequests[REQUEST_QUIT] = 1;
                break;
            case SDL_VIDEOEXPOSE:
                inputState.desktopRequests[REQUEST_REDRAW] = 1;
                break;
            default:
                break;
        }
    }
    // The signal handler queues no event, so its flag is looked at on each poll.
    if (HangUpReceived()) {
        inputState.desktopRequests[REQUEST_QUIT] = 1;
    }
}

bool ConsumeLatch(Latch latch) {
    if (inputState.buttonLatches[latch] != 1) {
        return false;
    }
    inputState.buttonLatches[latch] = 0;
    return true;
}

bool ConsumeRequest(DesktopRequest request) {
    if (inputState.desktopRequests[request] != 1) {
        return false;
    }
    inputState.desktopRequests[request] = 0;
    return true;
}

// Leaves the request set, so several callers can see the same quit.
bool QuitRequested() {
    return inputState.desktopRequests[REQUEST_QUIT] == 1;
}
