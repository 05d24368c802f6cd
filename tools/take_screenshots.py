#!/usr/bin/env python3
"""Takes the README screenshots from the real TALVEN window in a private X server.

  title.png     the title menu
  playing.png   a game after a few pairs were taken
  tremble.png   the rows trembling in the last frames before a scroll
  gameover.png  the screen dissolving to black while GAME OVER builds up

Each shot is taken when the screen shows what it must (read back with the
game's own pictures), not after a guessed delay.

Usage: take_screenshots.py BINARY DATA_DIR OUT_DIR [SCALE]
"""

import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
# The screen reading and the X server of the end-to-end walks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
import talven_screen as ts  # noqa: E402
from talven_window import Failure, Game, Skip, XServer, wait_for  # noqa: E402

# key, column step, row step
STEPS = (("Right", 1, 0), ("Left", -1, 0), ("Up", 0, 1), ("Down", 0, -1))
TAKES_BEFORE_PLAYING_SHOT = 3


def enters(play, column, row):
    """Whether the player may step onto the cell, and whether that takes a pair."""
    if not (0 <= column < ts.BOARD_COLUMNS and 0 <= row < ts.BOARD_ROWS):
        return False, False
    cell = play.cell(column, row)
    if cell == 0:
        return True, False
    return play.carried in (cell >> 4, cell & 0x0F), True


def path_to_take(play):
    """The shortest run of keys over empty cells ending with a take, or None."""
    start = (play.column, play.row)
    came_from = {start: None}
    queue = collections.deque([start])
    while queue:
        here = queue.popleft()
        for key, dc, dr in STEPS:
            there = (here[0] + dc, here[1] + dr)
            if there in came_from:
                continue
            allowed, takes = enters(play, *there)
            if not allowed:
                continue
            came_from[there] = (here, key)
            if takes:
                keys = []
                at = there
                while came_from[at] is not None:
                    at, step_key = came_from[at]
                    keys.append(step_key)
                return list(reversed(keys))
            queue.append(there)
    return None


class Shooter:
    def __init__(self, game, pictures, out_dir):
        self.game = game
        self.pictures = pictures
        self.out_dir = out_dir

    def dump(self):
        self.game.ensure_running()
        dump = ts.dump_window(self.game.display, self.game.window)
        return dump, ts.screen_of_dump(dump, self.game.scale)

    def save(self, name, dump):
        path = os.path.join(self.out_dir, name)
        subprocess.run(["convert", "xwd:-", "-strip", "-define", "png:compression-level=9",
                        f"png:{path}"], input=dump, check=True, timeout=60)
        print(f"wrote {path} ({os.path.getsize(path)} bytes)", flush=True)

    def wait_screen(self, check, timeout, what):
        """Waits until check(screen) returns a value and returns it with the dump."""
        found = {}

        def poll():
            dump, screen = self.dump()
            value = check(screen)
            if value is None:
                return "not yet"
            found["value"], found["dump"] = value, dump
            return None

        wait_for(poll, timeout, what, interval=0.01)
        return found["value"], found["dump"]

    def menu(self, selection):
        return self.wait_screen(
            lambda s: True if ts.menu_mismatch(s, self.pictures, selection) is None else None,
            10, f"the title menu with option{selection}")

    def play(self, timeout=10):
        return self.wait_screen(lambda s: ts.play_seen(s, self.pictures), timeout,
                                "the play screen")

    def step(self, key, before, timeout=5):
        """Presses a key and waits until the cursor has moved (or a scroll moved
        it); returns the game then shown, or None when nothing moved."""
        self.game.press(key)

        def moved(screen):
            now = ts.play_seen(screen, self.pictures)
            if now is None or (now.column, now.row, now.carried) == (
                    before.column, before.row, before.carried):
                return None
            return now

        try:
            return self.wait_screen(moved, timeout, f"the cursor moves after {key}")
        except Failure:
            return None, None

    def new_game(self):
        self.game.press("Down")
        self.menu(1)
        self.game.press("Return")
        play, _ = self.play()
        return play

    def take_pairs(self, play, takes):
        """Walks to pairs holding the carried element and takes them; the board
        is read again after every step, as it may have scrolled meanwhile."""
        taken = 0
        dump = None
        for _step in range(60):
            if taken >= takes:
                return dump
            keys = path_to_take(play)
            if keys is None:
                raise Failure("no pair can be reached from the cursor")
            key = keys[0]
            _, dc, dr = next(step for step in STEPS if step[0] == key)
            target = (play.column + dc, play.row + dr)
            now, now_dump = self.step(key, play, timeout=1.5)
            if now is None:
                # Refused: the board scrolled under the plan. Read it again.
                now, now_dump = self.play()
            if (now.column, now.row) == target and play.cell(*target):
                taken += 1
            play, dump = now, now_dump
        raise Failure(f"took only {taken} pairs in 60 steps")

    def shoot(self):
        _, dump = self.menu(0)
        self.save("title.png", dump)

        play = self.new_game()
        self.save("playing.png", self.take_pairs(play, TAKES_BEFORE_PLAYING_SHOT))

        # The rows tremble in the last 8 frames (0.48 s) before each scroll, each
        # row by -1, 0 or +1 pixel at random: wait for a frame that moved them all.
        def all_trembling(screen):
            play = ts.play_seen(screen, self.pictures)
            if play is None:
                return None
            with_pairs = [row for row in range(ts.BOARD_ROWS)
                          if any(play.cell(column, row) for column in range(ts.BOARD_COLUMNS))]
            rows = ts.trembling_rows(screen, self.pictures)
            return rows if rows and rows == with_pairs else None

        rows, dump = self.wait_screen(all_trembling, 40, "the rows tremble before a scroll")
        print(f"rows {rows} trembling", flush=True)
        self.save("tremble.png", dump)

        # A fresh game, the player in the bottom row under a pair it cannot
        # take: four scrolls later that pair lands on it.
        for _attempt in range(10):
            self.game.press("Return")
            self.menu(0)
            play = self.new_game()
            doomed = [column for column in range(ts.BOARD_COLUMNS)
                      if play.cell(column, 4) and not enters(play, column, 4)[0]]
            if doomed:
                break
        else:
            raise Failure("no new game had a pair the player cannot take in row 4")
        for _ in range(doomed[0]):
            play, _ = self.step("Right", play)
            if play is None:
                raise Failure("the cursor did not move right along the empty bottom row")

        def dissolving(screen):
            # Well under way: a third of the board black, most of GAME OVER in place.
            black = ts.black_below_status(screen) / (
                ts.SCREEN_WIDTH * (ts.SCREEN_HEIGHT - ts.DISSOLVE_TOP))
            placed = ts.game_over_pieces(screen, self.pictures) / (
                self.pictures.game_over.width * self.pictures.game_over.height)
            return (black, placed) if black > 0.3 and placed > 0.6 else None

        (black, placed), dump = self.wait_screen(dissolving, 60, "the game-over dissolve")
        print(f"dissolve: {black:.0%} black, {placed:.0%} of GAME OVER in place", flush=True)
        self.save("gameover.png", dump)

        self.game.press("Return")
        self.menu(0)
        self.game.press("Escape")
        status = self.game.wait_exit(10)
        if status != 0:
            raise Failure(f"the game ended with status {status}")


def main(argv):
    if len(argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    binary, data_dir, out_dir = (os.path.abspath(a) for a in argv[1:4])
    scale = int(argv[4]) if len(argv) == 5 else 2

    def terminated(_signal, _frame):
        raise Failure("terminated from outside")

    signal.signal(signal.SIGTERM, terminated)
    os.makedirs(out_dir, exist_ok=True)
    server = XServer()
    workdir = tempfile.mkdtemp(prefix="talven-shots-")
    game = None
    try:
        display = server.start()
        os.symlink(data_dir, os.path.join(workdir, "data"))
        game = Game(binary, workdir, display, scale, {"SDL12COMPAT_SYNC_TO_VBLANK": "1"})
        game.start()
        game.find_window()
        Shooter(game, ts.Pictures(data_dir), out_dir).shoot()
    except Skip as reason:
        print(f"FAILED: {reason}")
        return 1
    except Failure as problem:
        print(f"FAILED: {problem}")
        return 1
    finally:
        if game is not None:
            game.stop()
        server.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    started = time.monotonic()
    status = main(sys.argv)
    print(f"screenshots: {'done' if status == 0 else 'failed'} in {time.monotonic() - started:.1f} s")
    sys.exit(status)
