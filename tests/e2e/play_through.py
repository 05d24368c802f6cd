#!/usr/bin/env python3
"""Plays the real TALVEN binary in a private X server (Xvfb), as a person
would: keys pressed with xdotool, screenshots of its window compared with the
game's own pictures in data/, its autosave with what was played. Every step
waits (bounded) for what the screen or the save file must show.

The parts, each a test case of its own, each in a scratch working directory:

- TitleMenuAndLeaving: the title menu; the selection moves through the
  options and back; RESUME without an autosave starts a new game; the cursor
  is walked around the empty lower rows; each key that leaves a game goes back
  to the menu with an autosave of it, and RESUME brings the same game back;
  QUIT ends the program with status 0.
- CloseAndResume: at the launcher's 3x scale, NEW GAME while an autosave
  exists starts afresh; a few moves; the window is closed mid-game: status 0,
  the game autosaved. Started again (at 2x), RESUME shows the game that was
  open when the window closed; Escape to the menu and Escape again quit with
  status 0.

Run one part alone from tests/e2e/ (the game from build/talven, or
$TALVEN_BINARY):  python3 -m unittest -v play_through.CloseAndResume
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
import game_numbers as gn  # noqa: E402
import talven_screen as ts  # noqa: E402
from talven_window import Failure, Game, WindowTestCase, wait_for  # noqa: E402

AUTOSAVE = gn.AUTOSAVE_FILE
SCREEN_TIMEOUT = 10
EXIT_TIMEOUT = 10

# (key, option the menu then shows): forward and back, wrapping both ways, with
# the arrows and the face buttons, ending on RESUME.
MENU_WALK = [
    ("Down", 1), ("Down", 2), ("Down", 0), ("Up", 2), ("Left", 1), ("Right", 2),
    ("j", 1), ("l", 2), ("i", 1), ("k", 2), ("Right", 0), ("Down", 1), ("Up", 0),
]

# The move keys and the step each makes on the board: (columns, rows).
KEY_STEPS = {"Up": (0, 1), "i": (0, 1), "Down": (0, -1), "k": (0, -1),
             "Left": (-1, 0), "j": (-1, 0), "Right": (1, 0), "l": (1, 0)}

# Keys over the empty lower rows of a new game, the steps off the board's
# edges among them (refused: the cursor stays where it is).
FIRST_WALK = ["Down", "Left", "Right", "Up", "l", "k", "j", "i"]
# (key that leaves the game, key that then confirms RESUME in the menu): every
# key that ends a game, and every shoulder key confirming; the countdown saved
# each time goes on from the one before.
LEAVE_AND_RESUME = [
    ("Return", "KP_Enter"), ("Escape", "e"), ("BackSpace", "space"), ("Tab", "q"),
    ("space", "Return"), ("KP_Enter", None),
]
# Up two rows, along to the right edge, one step past it (refused) and back.
SECOND_WALK = (["Up", "i"] + [("l", "Right")[i % 2] for i in range(gn.BOARD_COLUMNS - 1)]
               + ["Right", "Left"])


def stepped(column, row, key):
    """Where a move key takes the cursor over empty cells: one cell on, or
    nowhere when that would leave the board."""
    dx, dy = KEY_STEPS[key]
    if 0 <= column + dx < gn.BOARD_COLUMNS and 0 <= row + dy < gn.BOARD_ROWS:
        return column + dx, row + dy
    return column, row


class Walk:
    def __init__(self, binary, data_dir, workdir, display):
        self.binary = binary
        self.workdir = workdir
        self.display = display
        self.pictures = ts.Pictures(data_dir)
        self.game = None

    def ok(self, text):
        """Tells what was seen to hold (the test's log)."""
        print(f"  {text}", flush=True)

    # -- the game's process and window

    def start(self, scale, extra_env=None):
        self.game = Game(self.binary, self.workdir, self.display, scale, extra_env)
        self.game.start()
        window = self.game.find_window()
        self.ok(f"the game's window {window:#x} appeared (scale {scale})")

    def screen(self):
        self.game.ensure_running()
        return ts.capture_window(self.display, self.game.window, self.game.scale)

    def finish(self, how):
        status = self.game.wait_exit(EXIT_TIMEOUT)
        printed = self.game.printed()
        self.game.stop()
        if status != 0:
            raise Failure(f"after {how} the game ended with status {status}; it printed {printed!r}")
        self.ok(f"after {how} the game ended with status 0")
        if printed:
            raise Failure(f"the game printed {printed!r}")
        self.ok("the game printed nothing")

    # -- what the screen shows

    def wait_menu(self, selection, what):
        def check():
            screen = self.screen()
            problem = ts.menu_mismatch(screen, self.pictures, selection)
            if problem:
                shown = ts.menu_selection(screen, self.pictures)
                return problem + ("" if shown is None else f" (the menu shows option{shown})")
            return None

        wait_for(check, SCREEN_TIMEOUT, what)
        self.ok(f"{what}: the splash with option{selection} highlighted")

    def wait_new_game(self):
        """Waits for a fresh play screen and returns what it shows."""
        found = {}

        def check():
            problem, found["play"] = ts.new_game_seen(self.screen(), self.pictures)
            return problem

        wait_for(check, SCREEN_TIMEOUT, "a new game starts")
        play = found["play"]
        self.ok(f"a new game: background, {gn.STATUS_SCORE_TEXT % 0}, {gn.STATUS_BEST_TEXT % 0}, the "
                f"cursor at the bottom left carrying element{play.carried}, {gn.PREPARED_ROWS} rows "
                f"with pairs at the top, the rest empty")
        return play

    def wait_play(self, play, what):
        wait_for(lambda: ts.play_mismatch(self.screen(), self.pictures, play), SCREEN_TIMEOUT, what)

    def wait_frames(self, play, what):
        """Waits until the game has surely run a frame since now, the screen
        showing the game unchanged all the while.

        The cursor's blink phase flips every third frame: the frame after the
        first flip seen began after this call, so it has read the keys pressed
        before; the second flip comes after that frame.
        """
        phases = []

        def check():
            screen = self.screen()
            problem = ts.play_mismatch(screen, self.pictures, play)
            if problem:
                return problem
            phase = ts.cursor_phase(screen, self.pictures, play.column, play.row)
            if not phases or phases[-1] != phase:
                phases.append(phase)
            return None if len(phases) >= 3 else f"{len(phases) - 1} blinks of the cursor seen"

        wait_for(check, SCREEN_TIMEOUT, what)

    def walk(self, play, keys):
        """Presses move keys over empty cells, each checked against the rule
        that a step leaving the board is refused."""
        for key in keys:
            column, row = stepped(play.column, play.row, key)
            refused = (column, row) == (play.column, play.row)
            self.game.press(key)
            play = play.moved_to(column, row)
            if refused:
                self.wait_frames(play, f"after {key} the cursor stays on cell ({column},{row}): "
                                 f"a step off the {gn.BOARD_COLUMNS}x{gn.BOARD_ROWS} board is refused")
                self.ok(f"{key}: refused at the edge, the cursor stays on cell ({column},{row}) "
                        f"for two blinks")
                continue
            self.wait_play(play, f"after {key} the cursor stands on cell ({column},{row})")
            self.ok(f"{key}: the cursor picture at cell ({column},{row}), every other cell "
                    f"as before")
        return play

    # -- the autosave file

    def autosave(self, what, previous=None):
        """Waits for a complete autosave.tvn, another file than the previous one
        (identified by inode and time) when given; returns its record and identity."""
        path = os.path.join(self.workdir, AUTOSAVE)
        found = {}

        def check():
            try:
                stat = os.stat(path)
            except FileNotFoundError:
                return "no autosave.tvn"
            identity = (stat.st_ino, stat.st_mtime_ns)
            if identity == previous:
                return "autosave.tvn not rewritten"
            if stat.st_size != gn.RECORD_SIZE:
                return f"autosave.tvn holds {stat.st_size} bytes"
            with open(path, "rb") as f:
                found["record"] = ts.Record(f.read())
            found["identity"] = identity
            return None

        wait_for(check, SCREEN_TIMEOUT, what)
        return found["record"], found["identity"]

    def autosave_identity(self):
        stat = os.stat(os.path.join(self.workdir, AUTOSAVE))
        return stat.st_ino, stat.st_mtime_ns

    def check_record(self, record, play, what):
        wanted = {
            "column": play.column, "row": play.row, "carried": play.carried, "board": play.board,
            "score": play.score, "playing": 1, "message": gn.MESSAGE_SCORE,
            "interval": gn.START_INTERVAL,
        }
        wrong = [f"{ts.Record.bytes_of(name)} ({name}): {getattr(record, name)} instead of {expected}"
                 for name, expected in wanted.items() if getattr(record, name) != expected]
        if not 1 <= record.countdown <= record.interval:
            wrong.append(f"{ts.Record.bytes_of('countdown')} (countdown): {record.countdown}")
        if wrong:
            raise Failure(f"{what}: " + "; ".join(wrong) + f" (record: {record})")
        self.ok(f"{what}: {gn.RECORD_SIZE} bytes, a game in progress with the cursor at "
                f"({record.column},{record.row}) carrying element{record.carried} and the board "
                f"seen on screen (countdown {record.countdown})")

    # -- the three starts

    def first_run(self):
        self.start(scale=1)
        self.wait_menu(0, "the title menu appears")
        for key, selection in MENU_WALK:
            self.game.press(key)
            self.wait_menu(selection, f"after {key} in the menu")
        self.game.press("Return")
        play = self.wait_new_game()
        play = self.walk(play, FIRST_WALK)

        countdown, identity = gn.START_INTERVAL, None
        for leave, resume in LEAVE_AND_RESUME:
            self.game.press(leave)
            self.wait_menu(0, f"{leave} leaves the game for the title menu")
            saved, identity = self.autosave(f"{leave} writes autosave.tvn", identity)
            self.check_record(saved, play, f"autosave.tvn after {leave}")
            if saved.countdown >= countdown:
                raise Failure(f"the game did not count on from countdown {countdown}: "
                              f"it saved {saved.countdown}")
            countdown = saved.countdown
            if resume is None:
                break
            self.game.press(resume)
            self.wait_play(saved.play(), f"RESUME by {resume} shows the saved game")
            self.ok(f"RESUME by {resume}: the saved board, the cursor at "
                    f"({saved.column},{saved.row}) carrying the saved element")

        for key, selection in (("Down", 1), ("Down", 2)):
            self.game.press(key)
            self.wait_menu(selection, f"after {key} in the menu")
        self.game.press("Return")
        self.finish("QUIT in the menu")

    def second_run(self):
        # The desktop launcher's settings: 3x crisp pixels, presented with the display.
        self.start(scale=3, extra_env={"SDL12COMPAT_SYNC_TO_VBLANK": "1"})
        self.wait_menu(0, "the title menu appears again")
        self.game.press("Down")
        self.wait_menu(1, "after Down in the menu")
        self.game.press("Return")
        play = self.wait_new_game()
        play = self.walk(play, SECOND_WALK)
        self.game.ask_to_close()
        self.finish("closing the window mid-game")
        saved, _ = self.autosave("closing the window autosaves the game")
        self.check_record(saved, play, "autosave.tvn after closing the window")
        return saved

    def third_run(self, saved):
        self.start(scale=2)
        self.wait_menu(0, "the title menu appears a third time")
        self.game.press("Return")
        self.wait_play(saved.play(), "RESUME shows the game that was open when the window closed")
        self.ok(f"RESUME after closing the window: the saved board, the cursor at "
                f"({saved.column},{saved.row})")
        identity = self.autosave_identity()
        self.game.press("Escape")
        self.wait_menu(0, "Escape leaves the game for the title menu")
        again, _ = self.autosave("Escape rewrites autosave.tvn", identity)
        self.check_record(again, saved.play(), "autosave.tvn after Escape")
        if again.countdown >= saved.countdown:
            raise Failure(f"the resumed game did not count on from countdown {saved.countdown}: "
                          f"it saved {again.countdown}")
        self.game.press("Escape")
        self.finish("Escape in the title menu")

    def stop(self):
        if self.game is not None:
            self.game.stop()


class TitleMenuAndLeaving(WindowTestCase):
    make_walk = Walk

    def test_menu_game_leave_resume_quit(self):
        self.walk.first_run()


class CloseAndResume(WindowTestCase):
    make_walk = Walk

    def test_close_mid_game_then_resume(self):
        saved = self.walk.second_run()
        self.walk.third_run(saved)
