#!/usr/bin/env python3
"""Full screen and back with the real TALVEN binary, as a person would: F11
and Alt+Enter, in a private X server with a window manager (evilwm), on a
1920x1080 display where the largest whole step for 320x240 is 4 (1280x960)
while a stretch to the display's height would be 4.5.

The game runs with the desktop launcher's settings (a window at 3x, crisp
pixels, presented with the display), started afresh in each part, each a test
case of its own:

- MenuInFullScreen: the title menu in its window; F11: the window fills the
  display, which shows the menu in whole steps of 4, centred on black; Down
  works there; F11 again: the window comes back at its size and place, at 3x;
  Up works there; Escape quits: status 0.
- GameGoesOn: Return (plain): a new game; Alt+Return: full screen, and the
  game goes on (frames pass, no autosave is written, as leaving would); a
  move in full screen; Alt+keypad Enter: back to the window, the game still
  on; Escape leaves it, Escape quits: status 0.
- LeaveInFullScreen: a new game; F11 and plain Return: the game is left for
  the menu in full screen, with the autosave of what was played; F11: the
  window; Escape quits: status 0.

Every step waits (bounded) for what the window's place and contents must
show, compared with the game's own pictures in data/.

Run one part alone from tests/e2e/ (the game from build/talven, or
$TALVEN_BINARY):  python3 -m unittest -v full_screen.GameGoesOn
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
import talven_screen as ts  # noqa: E402
from play_through import AUTOSAVE, SCREEN_TIMEOUT, Walk  # noqa: E402
from talven_window import Failure, WindowTestCase, wait_for  # noqa: E402

DISPLAY_SIZE = (1920, 1080)
WINDOW_SCALE = 3
WHOLE_STEP = 4
FULL_GEOMETRY = (0, 0, *DISPLAY_SIZE)


class FullScreenWalk(Walk):
    """The walk-through's steps, with the screen read from the whole display
    while the window is in full screen."""

    def __init__(self, *args):
        super().__init__(*args)
        self.full = False
        self.window_geometry = None

    def screen(self):
        if not self.full:
            return super().screen()
        self.game.ensure_running()
        image, found = ts.read_full_screen_xwd(ts.dump_window(self.display, self.game.window))
        if image is None:
            raise Failure(f"in full screen: {found}")
        if found != WHOLE_STEP:
            raise Failure(f"in full screen the game shows at scale {found}, not {WHOLE_STEP}")
        return image

    def switch(self, key, full):
        """Presses the key and waits until the window fills the display in
        whole steps, or is back where it was."""
        what = f"{key} puts the window in full screen" if full else f"{key} brings the window back"
        self.game.press(key)

        def check():
            geometry = self.game.geometry()
            wanted = FULL_GEOMETRY if full else self.window_geometry
            if geometry != wanted:
                return f"the window's place and size are {geometry}, not {wanted}"
            if not full:
                return None
            image, found = ts.read_full_screen_xwd(ts.dump_window(self.display, self.game.window))
            if image is None:
                return found
            return None if found == WHOLE_STEP else f"the game shows at scale {found}"

        wait_for(check, SCREEN_TIMEOUT, what)
        self.full = full
        if full:
            self.ok(f"{key}: the window fills the {DISPLAY_SIZE[0]}x{DISPLAY_SIZE[1]} display, the "
                    f"game in whole steps of {WHOLE_STEP} on black")
        else:
            self.ok(f"{key}: the window is back at {self.window_geometry}")

    def no_autosave(self, what):
        if os.path.exists(os.path.join(self.workdir, AUTOSAVE)):
            raise Failure(f"{what}: autosave.tvn was written, as if the game had been left")

    def start_in_window(self):
        """Starts the game at the window scale and waits for its title menu."""
        self.start(scale=WINDOW_SCALE, extra_env={"SDL12COMPAT_SYNC_TO_VBLANK": "1"})
        self.wait_menu(0, "the title menu appears in its window")
        self.window_geometry = self.game.geometry()
        size = (ts.SCREEN_WIDTH * WINDOW_SCALE, ts.SCREEN_HEIGHT * WINDOW_SCALE)
        if self.window_geometry[2:] != size:
            raise Failure(f"the window is {self.window_geometry}, not {size[0]}x{size[1]}")

    def start_new_game(self):
        """Starts the game in its window and a new game from the menu."""
        self.start_in_window()
        self.game.press("Return")
        return self.wait_new_game()

    def quit_from_menu(self):
        self.game.press("Escape")
        self.finish("Escape in the title menu")

    def menu_in_full_screen(self):
        self.start_in_window()
        self.switch("F11", full=True)
        self.wait_menu(0, "the title menu in full screen")
        self.game.press("Down")
        self.wait_menu(1, "after Down in full screen")
        self.switch("F11", full=False)
        self.wait_menu(1, "the title menu back in its window")
        self.game.press("Up")
        self.wait_menu(0, "after Up in the window")
        self.quit_from_menu()

    def game_goes_on(self):
        play = self.start_new_game()
        self.switch("alt+Return", full=True)
        self.wait_frames(play, "the game goes on in full screen")
        self.no_autosave("after Alt+Return")
        self.ok("Alt+Return: the game goes on in full screen and was not left")
        play = self.walk(play, ["Up", "Right"])
        self.switch("alt+KP_Enter", full=False)
        self.wait_frames(play, "the game goes on in the window")
        self.no_autosave("after Alt+keypad Enter")
        self.ok("Alt+keypad Enter: the game goes on in the window and was not left")
        self.game.press("Escape")
        self.wait_menu(0, "Escape leaves the game for the title menu")
        self.quit_from_menu()

    def leave_in_full_screen(self):
        play = self.start_new_game()
        play = self.walk(play, ["Up", "Right"])
        self.switch("F11", full=True)
        self.wait_play(play, "the game in full screen")
        self.game.press("Return")
        self.wait_menu(0, "plain Return leaves the game for the title menu, in full screen")
        saved, _ = self.autosave("plain Return writes autosave.tvn")
        self.check_record(saved, play, "autosave.tvn after Return in full screen")
        self.switch("F11", full=False)
        self.wait_menu(0, "the title menu back in its window")
        self.quit_from_menu()


class FullScreenTestCase(WindowTestCase):
    display_size = DISPLAY_SIZE
    window_manager = True
    tools = ("xdotool", "xwd", "xwininfo", "xprop", "evilwm")
    make_walk = FullScreenWalk


class MenuInFullScreen(FullScreenTestCase):
    def test_menu_in_full_screen_and_back(self):
        self.walk.menu_in_full_screen()


class GameGoesOn(FullScreenTestCase):
    def test_game_goes_on_through_alt_enter(self):
        self.walk.game_goes_on()


class LeaveInFullScreen(FullScreenTestCase):
    def test_leave_game_in_full_screen(self):
        self.walk.leave_in_full_screen()
