/*
 * Checks how SDL events turn into button latches and desktop requests, and how those are taken. A
 * test pushes made-up events into SDL's queue and calls PollButtons, which records what it finds
 * in the global inputState. The result is then read as a line of names through SetLatches and
 * SetRequests, or taken through ConsumeLatch and ConsumeRequest. Because that state is global, the
 * fixture resets it before a test, and loops over cases reset what they need between cases. A few
 * tests also cover StartInput, its joystick handle and the signal handlers in place after it.
 */
#include "devices/buttons.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "devices/handheld_button.h"
#include "harness/sdl_events.h"
#include "support/sdl_session.h"

namespace {

// Zeroing the whole union first means that a field the test does not set reads as 0 and not as
// stack contents. The type is part of the same union, so it must be written after the memset.
SDL_Event BlankEvent(Uint8 type) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

// Pushes the event, which must find room in the queue.
void Queue(SDL_Event event) {
    EXPECT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

// The events are queued together before a single poll, so those of one call meet in the same
// PollButtons. The tests of repeated presses and of press with release depend on that.
void PushAndPoll(const std::vector<SDL_Event>& events) {
    for (const SDL_Event& event : events) {
        Queue(event);
    }
    PollButtons();
}

// Returns the number of events removed, which lets it serve both as a clean-up before a test and
// as proof that a poll left nothing behind.
int DrainQueue() {
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        ++count;
    }
    return count;
}

// The set latches by name, e.g. "UP START", or "none"; a latch holding anything
// but 0 or 1 shows its value ("UP=2").
std::string SetLatches() {
    // The names stand in the order of the latch numbers, which is also the order of the output. A
    // latch added without a name here would leave a null pointer in the array.
    static const char* const names[LATCH_COUNT] = {"UP",    "DOWN",     "LEFT",
                                                   "RIGHT", "SHOULDER", "START"};
    std::string set;
    for (int latch = 0; latch < LATCH_COUNT; ++latch) {
        const int value = inputState.buttonLatches[latch];
        if (value == 0) {
            continue;
        }
        if (!set.empty()) {
            set += ' ';
        }
        set += names[latch];
        if (value != 1) {
            set += '=' + std::to_string(value);
        }
    }
    return set.empty() ? "none" : set;
}

// Names a request for any non-zero value and, unlike SetLatches, does not show the value. That a
// repeated request is taken once is therefore checked through ConsumeRequest.
std::string SetRequests() {
    static const char* const names[REQUEST_COUNT] = {"QUIT", "BACK", "FULL_SCREEN"};
    std::string set;
    for (int request = 0; request < REQUEST_COUNT; ++request) {
        if (inputState.desktopRequests[request] == 0) {
            continue;
        }
        if (!set.empty()) {
            set += ' ';
        }
        set += names[request];
    }
    return set.empty() ? "none" : set;
}

// Leaves the requests and the joystick handle as they are; cases that also check requests from
// keys assign a fresh InputState instead.
void ClearLatches() {
    inputState.buttonLatches.fill(0);
}

// Gives a test its own SDL session, an empty event queue and zeroed input state. GoogleTest builds
// a new fixture object for each test, so the session member is constructed before SetUp runs.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test polls without SDL.
        ASSERT_TRUE(sdl.started()) << sdl.error();
        // Events that SDL queued while starting must go, or the first poll of a test would read
        // them along with the pushed ones.
        DrainQueue();
        inputState = InputState{};
    }

    SdlSession sdl;
};

// Empty subclasses give the key and request tests suite names of their own, which a test filter
// can select, while the set-up stays that of Buttons.
class DesktopKeys : public Buttons {};
class DesktopRequests : public Buttons {};

// The other tests push events and rely on them coming back from SDL_PollEvent
// exactly as pushed.
TEST_F(Buttons, PushedEventsComeOutOfTheQueueUnchanged) {
    // The mix of joystick, key and quit events with differing numbers shows a change of order as
    // well as a damaged field.
    Queue(ButtonPress(13));
    Queue(ButtonRelease(4));
    Queue(KeyPress(SDLK_j));
    Queue(BlankEvent(SDL_QUIT));

    SDL_Event event;
    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_JOYBUTTONDOWN);
    EXPECT_EQ(event.jbutton.which, 0);
    EXPECT_EQ(event.jbutton.button, 13);
    EXPECT_EQ(event.jbutton.state, SDL_PRESSED);

    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_JOYBUTTONUP);
    EXPECT_EQ(event.jbutton.button, 4);
    EXPECT_EQ(event.jbutton.state, SDL_RELEASED);

    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_KEYDOWN);
    EXPECT_EQ(event.key.keysym.sym, SDLK_j);

    ASSERT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_QUIT);

    // A fifth event would mean that something besides the test feeds the queue, and the exact
    // results expected elsewhere could not be relied on.
    EXPECT_EQ(SDL_PollEvent(&event), 0);
}

TEST_F(Buttons, EachButtonNumberSetsItsLatch) {
    // The table includes numbers that must do nothing: the gaps 1, 3, 5 and 7 between the
    // directions, 16 to 20 just past the last latching button, and 255, the largest value SDL's
    // eight-bit button field can hold.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "UP"},        {1, "none"},      {2, "LEFT"},  {3, "none"},   {4, "DOWN"},
        {5, "none"},      {6, "RIGHT"},     {7, "none"},  {8, "START"},  {9, "START"},
        {10, "SHOULDER"}, {11, "SHOULDER"}, {12, "LEFT"}, {13, "RIGHT"}, {14, "DOWN"},
        {15, "UP"},       {16, "none"},     {17, "none"}, {18, "none"},  {19, "none"},
        {20, "none"},     {255, "none"},
    };
    for (const auto& [button, latches] : cases) {
        SCOPED_TRACE("button " + std::to_string(button));
        ClearLatches();
        PushAndPoll({ButtonPress(button)});
        EXPECT_EQ(SetLatches(), latches);
        EXPECT_EQ(SetRequests(), "none");
    }
}

// The names that the keys, the pads and the tests press by are the numbers
// that the handheld's driver reports for those controls.
TEST_F(Buttons, EachHandheldButtonNameIsItsControlsNumber) {
    struct Case {
        HandheldButton button;
        int number;
        const char* latches;
    };
    const std::vector<Case> cases = {
        {BUTTON_UP, 0, "UP"},       {BUTTON_LEFT, 2, "LEFT"},   {BUTTON_DOWN, 4, "DOWN"},
        {BUTTON_RIGHT, 6, "RIGHT"}, {BUTTON_START, 8, "START"}, {BUTTON_SELECT, 9, "START"},
        {BUTTON_L, 10, "SHOULDER"}, {BUTTON_R, 11, "SHOULDER"}, {BUTTON_A, 12, "LEFT"},
        {BUTTON_B, 13, "RIGHT"},    {BUTTON_X, 14, "DOWN"},     {BUTTON_Y, 15, "UP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.number));
        // The latch alone cannot prove the number: BUTTON_UP and BUTTON_Y both set UP, so swapping
        // 0 and 15 would pass without this check.
        EXPECT_EQ(static_cast<int>(c.button), c.number);
        ClearLatches();
        PushAndPoll({ButtonPress(c.button)});
        EXPECT_EQ(SetLatches(), c.latches);
    }
}

TEST_F(Buttons, TwoPressesOfOneLatchBeforeAPollAreConsumedOnce) {
    struct Case {
        const char* name;
        SDL_Event first;
        SDL_Event second;
        Latch latch;
    };
    // The pairs reach one latch in different ways: the same button twice, two buttons in either
    // order, two keys, and a key with a button.
    const std::vector<Case> cases = {
        {"button 0 twice", ButtonPress(0), ButtonPress(0), LATCH_UP},
        {"buttons 0 and 15", ButtonPress(0), ButtonPress(15), LATCH_UP},
        {"buttons 10 and 11", ButtonPress(10), ButtonPress(11), LATCH_SHOULDER},
        {"buttons 11 and 10", ButtonPress(11), ButtonPress(10), LATCH_SHOULDER},
        {"buttons 8 and 9", ButtonPress(8), ButtonPress(9), LATCH_START},
        {"buttons 4 and 14", ButtonPress(4), ButtonPress(14), LATCH_DOWN},
        {"keys Q and E", KeyPress(SDLK_q), KeyPress(SDLK_e), LATCH_SHOULDER},
        {"key Left and button 12", KeyPress(SDLK_LEFT), ButtonPress(12), LATCH_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLatches();
        PushAndPoll({c.first, c.second});
        // A latch is a flag and not a count. Buttons 0 and 15 both set UP to 1, the first call
        // takes it and returns true, and the second finds 0 and returns false.
        EXPECT_TRUE(ConsumeLatch(c.latch));
        EXPECT_FALSE(ConsumeLatch(c.latch));
        EXPECT_EQ(SetLatches(), "none");
    }
}

TEST_F(Buttons, PressAndReleaseWithinOnePollStillLatch) {
    // A release must not undo the latch, or a tap shorter than the time between two polls would be
    // lost.
    PushAndPoll({ButtonPress(6), ButtonRelease(6), ButtonPress(11), ButtonRelease(11),
                 KeyPress(SDLK_DOWN), KeyRelease(SDLK_DOWN)});
    // The names come in latch order, not in order of pressing, so DOWN stands first although its
    // key was pressed last.
    EXPECT_EQ(SetLatches(), "DOWN RIGHT SHOULDER");
}

TEST_F(Buttons, ReleasesMotionAndOtherEventsSetNothing) {
    std::vector<std::pair<std::string, SDL_Event>> cases;
    for (int button = 0; button <= LAST_LATCH_BUTTON; ++button) {
        cases.emplace_back("release of button " + std::to_string(button), ButtonRelease(button));
    }
    SDL_Event axis = BlankEvent(SDL_JOYAXISMOTION);
    axis.jaxis.axis = 1;
    // This is the far end of SDL's axis range, so the motion cannot be passed over as too small to
    // count.
    axis.jaxis.value = -32768;
    cases.emplace_back("axis motion", axis);
    SDL_Event hat = BlankEvent(SDL_JOYHATMOTION);
    hat.jhat.value = SDL_HAT_UP;
    cases.emplace_back("hat up", hat);
    SDL_Event ball = BlankEvent(SDL_JOYBALLMOTION);
    ball.jball.xrel = 5;
    cases.emplace_back("ball motion", ball);
    SDL_Event motion = BlankEvent(SDL_MOUSEMOTION);
    motion.motion.x = 10;
    motion.motion.xrel = 10;
    cases.emplace_back("mouse motion", motion);
    for (const Uint8 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event click = BlankEvent(type);
        click.button.button = SDL_BUTTON_LEFT;
        cases.emplace_back("mouse button", click);
    }
    SDL_Event active = BlankEvent(SDL_ACTIVEEVENT);
    active.active.gain = 1;
    active.active.state = SDL_APPINPUTFOCUS;
    cases.emplace_back("focus", active);
    SDL_Event user = BlankEvent(SDL_USEREVENT);
    // Code 8 is also the number of BUTTON_START, so a poll that took the code for a button would
    // show START.
    user.user.code = 8;
    cases.emplace_back("user event", user);

    // Nothing is cleared between cases. A latch set by one event would also fail the cases after
    // it, so the first name reported is the one to look into.
    for (const auto& [name, event] : cases) {
        SCOPED_TRACE(name);
        PushAndPoll({event});
        EXPECT_EQ(SetLatches(), "none");
        EXPECT_EQ(SetRequests(), "none");
    }
}

TEST_F(Buttons, ConsumeLatchTakesOnlyItsOwnLatchAndOnlyOnce) {
    for (int latch = 0; latch < LATCH_COUNT; ++latch) {
        SCOPED_TRACE("latch " + std::to_string(latch));
        // Setting the other latches makes a wrong index visible. For latch 0 the text becomes
        // "DOWN LEFT RIGHT SHOULDER START", and it must read the same after each call below.
        inputState.buttonLatches.fill(1);
        inputState.buttonLatches[latch] = 0;
        const std::string othersOnly = SetLatches();

        // A clear latch stays clear and the others are left alone.
        EXPECT_FALSE(ConsumeLatch(static_cast<Latch>(latch)));
        EXPECT_EQ(SetLatches(), othersOnly);

        // Now the latch under test is set too; taking it must bring back exactly the state
        // described by othersOnly, and a second try must change nothing.
        inputState.buttonLatches[latch] = 1;
        EXPECT_TRUE(ConsumeLatch(static_cast<Latch>(latch)));
        EXPECT_EQ(SetLatches(), othersOnly);
        EXPECT_FALSE(ConsumeLatch(static_cast<Latch>(latch)));
        EXPECT_EQ(SetLatches(), othersOnly);
    }
}

TEST_F(Buttons, LatchesSurviveEverythingButTheirConsumer) {
    // Button 9 is pressed last and sets START, the last name in the expected text; 0 and 10 set
    // the other two.
    PushAndPoll({ButtonPress(0), ButtonPress(10), ButtonPress(9)});
    const std::string pressed = "UP SHOULDER START";
    ASSERT_EQ(SetLatches(), pressed);

    PollButtons();
    EXPECT_EQ(SetLatches(), pressed) << "after a poll of an empty queue";
    // The Up key is released without having been pressed, which must not clear the UP latch that
    // button 0 set.
    PushAndPoll({ButtonRelease(0), ButtonRelease(10), ButtonRelease(9), KeyRelease(SDLK_UP)});
    EXPECT_EQ(SetLatches(), pressed) << "after the releases";
    EXPECT_FALSE(QuitRequested());
    EXPECT_FALSE(ConsumeRequest(REQUEST_QUIT));
    EXPECT_FALSE(ConsumeRequest(REQUEST_BACK));
    // Looking up the button of a key must not count as pressing it; the key chosen here stands for
    // a latch that is already set, so the text also shows that it was not cleared.
    EXPECT_EQ(ButtonForKey(SDLK_UP), BUTTON_UP);
    EXPECT_EQ(SetLatches(), pressed) << "after the request and key look-ups";
    EXPECT_FALSE(ConsumeLatch(LATCH_DOWN));
    EXPECT_EQ(SetLatches(), pressed) << "after consuming a clear latch";

    EXPECT_TRUE(ConsumeLatch(LATCH_SHOULDER));
    EXPECT_EQ(SetLatches(), "UP START");
}

TEST_F(Buttons, EveryPollEmptiesTheWholeQueue) {
    // The list grows to 82 events: a press, 40 pairs of motion and release, and a final press. A
    // poll that stopped early would miss RIGHT.
    std::vector<SDL_Event> events = {ButtonPress(0)};
    for (int i = 0; i < 40; ++i) {
        SDL_Event motion = BlankEvent(SDL_MOUSEMOTION);
        motion.motion.x = static_cast<Uint16>(i);
        events.push_back(motion);
        // The releases run through buttons 0 to 15 again and again, so button 0 is released after
        // its press at i = 0, 16 and 32, and its latch must still hold.
        events.push_back(ButtonRelease(i % 16));
    }
    events.push_back(ButtonPress(6));
    PushAndPoll(events);

    EXPECT_EQ(SetLatches(), "UP RIGHT") << "the first and the last press both latch";
    EXPECT_EQ(DrainQueue(), 0) << "events were left in the queue";

    // Nothing is delivered twice: with the latches taken, the next poll finds nothing.
    ClearLatches();
    PollButtons();
    EXPECT_EQ(SetLatches(), "none");

    // The same list works a second time because pushing copies an event into the queue, and
    // cleared latches must be free to be set again.
    PushAndPoll(events);
    EXPECT_EQ(DrainQueue(), 0);
    EXPECT_EQ(SetLatches(), "UP RIGHT");
}

TEST_F(Buttons, StartInputWithoutAJoystickClearsTheLatches) {
    if (SDL_NumJoysticks() > 0) {
        GTEST_SKIP() << "a joystick is attached; this covers the headless path";
    }
    // The state is dirtied on purpose, as the fixture has just zeroed it: without this, the checks
    // below would pass even if StartInput reset nothing.
    inputState.buttonLatches.fill(1);
    SDL_Joystick* const stale = reinterpret_cast<SDL_Joystick*>(&inputState);  // never opened
    // The address serves as a non-null value to be replaced, and nothing in this test uses it as a
    // joystick.
    inputState.joystickHandle = stale;

    // A missing joystick is not a failure, since the keyboard can still play.
    EXPECT_TRUE(StartInput());
    EXPECT_EQ(SetLatches(), "none");
    EXPECT_EQ(inputState.joystickHandle, nullptr);
}

// A request to quit must interrupt a call that waits (an open of a FIFO),
// not restart it: each handler that SDL or StartInput installed for the
// quit-request signals lacks SA_RESTART.
TEST_F(Buttons, QuitRequestSignalsInterruptAWaitingCall) {
    // This must come before the handlers are read, so that those installed by StartInput are in
    // place.
    ASSERT_TRUE(StartInput());
    int handled = 0;
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction current {};
        // With a null new action, sigaction reports the current handler and leaves it installed.
        ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
        if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) {
            continue;  // this test process was started with it ignored
        }
        // The count separates a run that checked at least one handler from one that checked none,
        // which is reported as skipped and not as passed.
        ++handled;
        EXPECT_EQ(current.sa_flags & SA_RESTART, 0) << strsignal(signal);
    }
    if (handled == 0) {
        GTEST_SKIP() << "started with SIGHUP, SIGINT and SIGTERM ignored: nothing is caught";
    }
}

TEST_F(DesktopKeys, EachKeyStandsForItsButton) {
    struct Case {
        SDLKey key;
        // An int and not a HandheldButton, because -1 stands for a key without a button.
        int button;
        const char* latches;
        // Rows that leave this out expect no request, so the two keys that ask for one stand out
        // in the table.
        const char* requests = "none";
    };
    const std::vector<Case> cases = {
        {SDLK_UP, BUTTON_UP, "UP"},
        {SDLK_LEFT, BUTTON_LEFT, "LEFT"},
        {SDLK_DOWN, BUTTON_DOWN, "DOWN"},
        {SDLK_RIGHT, BUTTON_RIGHT, "RIGHT"},
        {SDLK_BACKSPACE, BUTTON_START, "START"},
        {SDLK_TAB, BUTTON_SELECT, "START"},
        {SDLK_SPACE, BUTTON_L, "SHOULDER"},
        {SDLK_q, BUTTON_L, "SHOULDER"},
        {SDLK_RETURN, BUTTON_R, "SHOULDER"},
        {SDLK_KP_ENTER, BUTTON_R, "SHOULDER"},
        {SDLK_e, BUTTON_R, "SHOULDER"},
        {SDLK_j, BUTTON_A, "LEFT"},
        {SDLK_l, BUTTON_B, "RIGHT"},
        {SDLK_k, BUTTON_X, "DOWN"},
        {SDLK_i, BUTTON_Y, "UP"},
        // Keys that stand for no button; Escape asks to go back instead, F11
        // for full screen.
        {SDLK_ESCAPE, -1, "none", "BACK"},
        {SDLK_F11, -1, "none", "FULL_SCREEN"},
        {SDLK_F10, -1, "none"},
        {SDLK_F12, -1, "none"},
        {SDLK_LALT, -1, "none"},
        {SDLK_RALT, -1, "none"},
        {SDLK_a, -1, "none"},
        {SDLK_w, -1, "none"},
        {SDLK_s, -1, "none"},
        {SDLK_d, -1, "none"},
        {SDLK_u, -1, "none"},
        {SDLK_o, -1, "none"},
        {SDLK_1, -1, "none"},
        {SDLK_KP8, -1, "none"},
        {SDLK_KP2, -1, "none"},
        {SDLK_LSHIFT, -1, "none"},
        {SDLK_RCTRL, -1, "none"},
        {SDLK_DELETE, -1, "none"},
        {SDLK_F1, -1, "none"},
        {SDLK_UNKNOWN, -1, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("key ") + SDL_GetKeyName(c.key));
        // Comparing the button tells apart keys whose latch is the same: Backspace and Tab both
        // set START, but as BUTTON_START and BUTTON_SELECT.
        EXPECT_EQ(ButtonForKey(c.key), c.button);

        inputState = InputState{};
        PushAndPoll({KeyPress(c.key)});
        EXPECT_EQ(SetLatches(), c.latches);
        EXPECT_EQ(SetRequests(), c.requests);

        // The press above may have set a latch or a request, so the state is reset again to make
        // anything seen after the release come from the release.
        inputState = InputState{};
        PushAndPoll({KeyRelease(c.key)});
        EXPECT_EQ(SetLatches(), "none") << "a key release";
        EXPECT_EQ(SetRequests(), "none") << "a key release";
    }
}

// Alt turns either Enter key from the R shoulder into the full-screen
// request; no other modifier changes any key, and Alt changes no other key.
TEST_F(DesktopKeys, AltMakesEnterAskForFullScreenInsteadOfTheShoulder) {
    struct Case {
        const char* name;
        SDLKey key;
        // Kept as an int because joining two KMOD values with | gives an int, which C++ does not
        // turn back into SDLMod without a cast.
        int mod;
        const char* latches;
        const char* requests;
    };
    const std::vector<Case> cases = {
        {"Return", SDLK_RETURN, KMOD_NONE, "SHOULDER", "none"},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, "SHOULDER", "none"},
        {"left Alt+Return", SDLK_RETURN, KMOD_LALT, "none", "FULL_SCREEN"},
        {"right Alt+Return", SDLK_RETURN, KMOD_RALT, "none", "FULL_SCREEN"},
        {"Alt+keypad Enter", SDLK_KP_ENTER, KMOD_LALT, "none", "FULL_SCREEN"},
        {"Shift+Alt+Return", SDLK_RETURN, KMOD_LSHIFT | KMOD_LALT, "none", "FULL_SCREEN"},
        {"Alt+Return with Num Lock on", SDLK_RETURN, KMOD_LALT | KMOD_NUM, "none", "FULL_SCREEN"},
        {"Ctrl+Return", SDLK_RETURN, KMOD_LCTRL, "SHOULDER", "none"},
        {"Shift+Return", SDLK_RETURN, KMOD_RSHIFT, "SHOULDER", "none"},
        {"AltGr (mode)+Return", SDLK_RETURN, KMOD_MODE, "SHOULDER", "none"},
        {"Return with Num and Caps Lock on", SDLK_RETURN, KMOD_NUM | KMOD_CAPS, "SHOULDER", "none"},
        {"Alt+E", SDLK_e, KMOD_LALT, "SHOULDER", "none"},
        {"Alt+Space", SDLK_SPACE, KMOD_LALT, "SHOULDER", "none"},
        {"Alt+Up", SDLK_UP, KMOD_LALT, "UP", "none"},
        {"Alt+Backspace", SDLK_BACKSPACE, KMOD_LALT, "START", "none"},
        {"Alt+Escape", SDLK_ESCAPE, KMOD_LALT, "none", "BACK"},
        {"Shift+F11", SDLK_F11, KMOD_LSHIFT, "none", "FULL_SCREEN"},
        {"Alt+F11", SDLK_F11, KMOD_LALT, "none", "FULL_SCREEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SDLMod mod = static_cast<SDLMod>(c.mod);
        inputState = InputState{};
        PushAndPoll({KeyPress(c.key, mod)});
        EXPECT_EQ(SetLatches(), c.latches);
        EXPECT_EQ(SetRequests(), c.requests);

        // The modifier is written into the release by hand, so that letting go of Enter while Alt
        // is still held is covered as well.
        SDL_Event release = KeyRelease(c.key);
        release.key.keysym.mod = mod;
        inputState = InputState{};
        PushAndPoll({release});
        EXPECT_EQ(SetLatches(), "none") << "a key release";
        EXPECT_EQ(SetRequests(), "none") << "a key release";
    }
}

// What a desktop sends for Alt+Return, in order, when Return is pressed
// again with Alt let go: one request, then one shoulder press.
TEST_F(DesktopKeys, AltReturnThenReturnIsOneRequestAndOneShoulderPress) {
    // The first Return carries Alt and becomes the request. Alt is let go before Return, so
    // Return's release arrives without a modifier and must still do nothing; the last press, also
    // without Alt, gives the shoulder.
    PushAndPoll({KeyPress(SDLK_LALT, KMOD_LALT), KeyPress(SDLK_RETURN, KMOD_LALT),
                 KeyRelease(SDLK_LALT), KeyRelease(SDLK_RETURN), KeyPress(SDLK_RETURN)});
    EXPECT_EQ(SetLatches(), "SHOULDER");
    EXPECT_EQ(SetRequests(), "FULL_SCREEN");
}

TEST_F(DesktopRequests, EachRequestComesFromItsEventAloneAndIsTakenOnce) {
    struct Case {
        const char* name;
        SDL_Event event;
        DesktopRequest request;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"window close", BlankEvent(SDL_QUIT), REQUEST_QUIT, "QUIT"},
        {"Escape", KeyPress(SDLK_ESCAPE), REQUEST_BACK, "BACK"},
        {"F11", KeyPress(SDLK_F11), REQUEST_FULL_SCREEN, "FULL_SCREEN"},
        {"Alt+Return", KeyPress(SDLK_RETURN, KMOD_LALT), REQUEST_FULL_SCREEN, "FULL_SCREEN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputState = InputState{};
        // An unrelated latch is set beforehand to show that neither the poll nor taking a request
        // touches the latches.
        inputState.buttonLatches[LATCH_DOWN] = 1;

        PushAndPoll({c.event, c.event});
        EXPECT_EQ(SetLatches(), "DOWN") << "the latches are not the request's business";
        EXPECT_EQ(SetRequests(), c.shown) << "this request and no other";
        // Trying the other requests first shows that they are clear, and that asking for them does
        // not use up the one that is set, which is taken just after.
        for (int other = 0; other < REQUEST_COUNT; ++other) {
            if (other != c.request) {
                EXPECT_FALSE(ConsumeRequest(static_cast<DesktopRequest>(other)));
            }
        }
        EXPECT_TRUE(ConsumeRequest(c.request));
        EXPECT_FALSE(ConsumeRequest(c.request)) << "two events before a poll are one request";
        EXPECT_EQ(SetRequests(), "none");
        EXPECT_EQ(SetLatches(), "DOWN");
    }
}

TEST_F(DesktopRequests, QuitRequestedOnlyLooks) {
    // The back request is not taken here and stays set through the second poll, which the last
    // check of this test relies on.
    PushAndPoll({KeyPress(SDLK_ESCAPE)});
    EXPECT_FALSE(QuitRequested()) << "going back is not quitting";

    PushAndPoll({BlankEvent(SDL_QUIT)});
    // Asked twice in a row, the answer must stay true: looking does not clear the request, and
    // ConsumeRequest below is what ends it.
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(ConsumeRequest(REQUEST_QUIT));
    EXPECT_FALSE(QuitRequested());
    EXPECT_TRUE(ConsumeRequest(REQUEST_BACK)) << "the back request was left alone";
}

}  // namespace
