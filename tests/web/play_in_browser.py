#!/usr/bin/env python3
"""Plays TALVEN's web build in headless Chromium, as a person would.

The built folder is served on 127.0.0.1 and opened in a browser with a fresh
profile of its own; keys go in through the DevTools protocol, and the canvas
is read back and compared with the game's own pictures in data/.

1. The title screen equals the splash and option pictures pixel for pixel, at
   a whole scale; sound waits for the first key; keys and a game pad that the
   browser reveals late step the menu.
2. A new game; moves change the board as the rules say (a refused step, a
   take), one effect never overlaps itself; Tab leaves the game and the
   autosave in IndexedDB holds it; RESUME brings it back.
3. A reload mid-game saves the game (as closing the window does) and the next
   visit resumes the same board; Backspace leaves it again.
4. A saved game on the brink ends in the dissolve with black squares, a new
   best score and its file in IndexedDB.
5. A new game left alone gives the pacing figures (and the screenshot).
6. QUIT and Escape on the title menu end the program; the page says so and
   plays again on request.
7. After a restart of the browser the best score is still there; closing the
   tab mid-game saves the game too.
The console shows no error at any time.

It also prints the page's figures: time to first frame (cold and warm), play
frame pacing and how much of the time the menu keeps the page busy. They are
measured, not judged.

Usage: play_in_browser.py SITE_DIR DATA_DIR [--screenshot PNG]
       [--pacing-seconds S] [--menu-seconds S]
Exit status: 0 when every check passed, or when Chromium cannot start here
(printing "SKIPPED: ..."); 1 when a check failed.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "web")]
import chromium  # noqa: E402
import serve  # noqa: E402
import talven_screen as ts  # noqa: E402
from talven_window import Failure, wait_for  # noqa: E402

SCREEN_TIMEOUT = 20  # bounds every wait, so that a hang ends the check
GAME_DIR = "/talven"
AUTOSAVE = f"{GAME_DIR}/autosave.tvn"
HISCORE = f"{GAME_DIR}/hiscore.tvn"
SCORE_CHECK_ADDEND = 0x5A3C96E1
KEY_MOVES = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, 1), "Down": (0, -1),
             "j": (-1, 0), "l": (1, 0), "i": (0, 1), "k": (0, -1)}
# The standard layout's d-pad and face buttons, by the layout's numbers.
PAD_SOUTH, PAD_NORTH, PAD_UP, PAD_DOWN = 0, 3, 12, 13


# ---------------------------------------------------------------------------
# Pictures, exactly as the files hold them


def read_bmp_rgb(path):
    """An uncompressed 24-bit BMP as (width, height, RGB bytes, top row first)."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if data[:2] != b"BM" or bits != 24 or compression != 0:
        raise Failure(f"{path}: not an uncompressed 24-bit BMP")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y
        bgr = data[offset + source * stride: offset + source * stride + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return width, abs(height), rows


def title_screen(data_dir, selection):
    """The title menu's 320x240 RGB rows: the splash with the option on it."""
    _, _, rows = read_bmp_rgb(os.path.join(data_dir, "splash.bmp"))
    rows = [bytearray(row) for row in rows]
    width, height, option = read_bmp_rgb(os.path.join(data_dir, f"option{selection}.bmp"))
    for y in range(height):
        x = ts.MENU_OPTION_X * 3
        rows[ts.MENU_OPTION_Y + y][x: x + width * 3] = option[y]
    return [bytes(row) for row in rows]


def rgba_mismatch(rgba, width, wanted_rows):
    """None when the RGBA pixels are the wanted RGB rows, opaque, else where not."""
    for y, wanted in enumerate(wanted_rows):
        row = rgba[y * width * 4: (y + 1) * width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[0::4], row[1::4], row[2::4]
        if bytes(rgb) != wanted or row[3::4].count(255) != width:
            for x in range(width):
                seen = tuple(row[x * 4: x * 4 + 4])
                if seen != (*wanted[x * 3: x * 3 + 3], 255):
                    return f"pixel ({x},{y}) is RGBA {seen}, the pictures have RGB {tuple(wanted[x * 3: x * 3 + 3])}"
    return None


# ---------------------------------------------------------------------------
# The rules, as a player knows them, on ts.Play (board entries None: unknown)


def copy_play(play, **changes):
    fields = dict(column=play.column, row=play.row, carried=play.carried, board=list(play.board),
                  score=play.score, best=play.best)
    fields.update(changes)
    return ts.Play(**fields)


def enter(play, column, row):
    """The game after the player enters the cell, or None when refused."""
    cell = play.cell(column, row)
    if cell is None:
        return None
    if cell == 0:
        return copy_play(play, column=column, row=row)
    high, low = cell >> 4, cell & 0x0F
    if play.carried not in (high, low):
        return None
    board = list(play.board)
    board[column * ts.BOARD_ROWS + row] = 0
    return copy_play(play, column=column, row=row, carried=low if play.carried == high else high,
                     board=board, score=play.score + 10)


def moved(play, key):
    """(the game after the key, 'moved', 'took' or 'refused')."""
    dx, dy = KEY_MOVES[key]
    column, row = play.column + dx, play.row + dy
    if not (0 <= column < ts.BOARD_COLUMNS and 0 <= row < ts.BOARD_ROWS):
        return play, "refused"
    after = enter(play, column, row)
    if after is None:
        return play, "refused"
    return after, "took" if after.score > play.score else "moved"


def scrolled(play):
    """The game after the board moves down a row (the new top row unknown),
    or None when that pushes the player off."""
    board = [None] * len(play.board)
    for column in range(ts.BOARD_COLUMNS):
        for row in range(ts.BOARD_ROWS - 1):
            board[column * ts.BOARD_ROWS + row] = play.cell(column, row + 1)
    after = copy_play(play, board=board)
    if play.row > 0:
        return copy_play(after, row=play.row - 1)
    return enter(after, play.column, 0)


def same_game(shown, known):
    """Whether a record (as Play) is the known game, where the known is known."""
    return ((shown.column, shown.row, shown.carried, shown.score)
            == (known.column, known.row, known.carried, known.score)
            and all(k is None or s == k for s, k in zip(shown.board, known.board)))


# ---------------------------------------------------------------------------
# What the page shows


def play_mismatch(screen, pictures, play):
    """None when the screen shows the game: its status line, every cell (rows
    may tremble; an unknown cell must show the background or some pair), and
    the cursor carrying its element."""
    status = ts.status_mismatch(screen, pictures, ((2, f"SCORE : {play.score}"),
                                                   (145, f"BEST : {play.best}")))
    if status:
        return status
    for column in range(ts.BOARD_COLUMNS):
        for row in range(ts.BOARD_ROWS):
            if (column, row) == (play.column, play.row):
                continue
            cell = play.cell(column, row)
            if cell is None:
                if ts.cell_seen(screen, pictures, column, row, ts.TREMBLE_SHIFTS) is None:
                    return f"cell ({column},{row}) shows neither the background nor a pair"
            elif not any(ts.cell_mismatch(screen, pictures, column, row, cell, shift, quick=True) is None
                         for shift in (ts.TREMBLE_SHIFTS if cell else (0,))):
                return ts.cell_mismatch(screen, pictures, column, row, cell)
    return ts.cursor_mismatch(screen, pictures, play.column, play.row, play.carried, quick=True)


def filled_in(screen, pictures, play):
    board = [ts.cell_seen(screen, pictures, i // ts.BOARD_ROWS, i % ts.BOARD_ROWS, ts.TREMBLE_SHIFTS)
             if cell is None else cell for i, cell in enumerate(play.board)]
    return copy_play(play, board=board)


# ---------------------------------------------------------------------------
# The saves as the page keeps them in IndexedDB (IDBFS's database and format)

READ_SAVES = """new Promise((resolve, reject) => {
  const request = indexedDB.open('%s');
  request.onerror = () => reject(String(request.error));
  request.onsuccess = () => {
    const database = request.result;
    const names = Array.from(database.objectStoreNames);
    if (!names.includes('FILE_DATA')) { database.close(); resolve({}); return; }
    const transaction = database.transaction(['FILE_DATA']);
    const store = transaction.objectStore('FILE_DATA');
    const saves = {};
    store.openCursor().onsuccess = event => {
      const cursor = event.target.result;
      if (!cursor) return;
      const contents = cursor.value.contents;  // a typed array of any element type
      const bytes = new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength);
      saves[cursor.key] = { bytes: Array.from(bytes), mode: cursor.value.mode };
      cursor.continue();
    };
    transaction.oncomplete = () => { database.close(); resolve(saves); };
  };
})""" % GAME_DIR

WRITE_SAVE = """((path, bytes, mode) => new Promise((resolve, reject) => {
  const request = indexedDB.open('%s');
  request.onsuccess = () => {
    const database = request.result;
    const transaction = database.transaction(['FILE_DATA'], 'readwrite');
    transaction.objectStore('FILE_DATA').put(
      { timestamp: new Date(), mode: mode, contents: new Uint8Array(bytes) }, path);
    transaction.oncomplete = () => { database.close(); resolve(true); };
    transaction.onabort = () => reject(String(transaction.error));
  };
  request.onerror = () => reject(String(request.error));
}))""" % GAME_DIR


def record_image(column, row, carried, board, score, countdown, interval, playing=1, message=0):
    return struct.pack(ts.Record.LAYOUT, column, row, carried, 0, bytes(board), 0, score, 0,
                       countdown, interval, playing, b"\0" * 3, 0, message, b"\0" * 3)


# ---------------------------------------------------------------------------


class Walk:
    def __init__(self, site_url, data_dir, profile, screenshot, pacing_seconds=3, menu_seconds=2):
        self.url = site_url
        self.pacing_seconds = pacing_seconds
        self.menu_seconds = menu_seconds
        self.data_dir = data_dir
        self.profile = profile
        self.screenshot_path = screenshot
        self.pictures = ts.Pictures(data_dir)
        self.titles = [title_screen(data_dir, selection) for selection in range(3)]
        self.browser = None
        self.tab = None
        self.tabs = []
        self.best = None
        self.passed = 0
        self.figures = []

    def ok(self, text):
        self.passed += 1
        print(f"ok {self.passed} - {text}", flush=True)

    def figure(self, text):
        self.figures.append(text)
        print(f"figure: {text}", flush=True)

    # -- browser, tab, page

    def start_browser(self):
        self.browser = chromium.Browser(self.profile)
        self.browser.start()

    def open_page(self):
        self.tab = self.browser.open_tab()
        self.tabs.append(self.tab)
        with open(os.path.join(HERE, "page_probes.js")) as f:
            self.tab.add_script(f.read())
        self.tab.navigate(self.url)

    def page(self, expression):
        return self.tab.evaluate(expression)

    def wait(self, check, what):
        """wait_for, where a page that is being replaced counts as not yet."""
        def guarded():
            try:
                return check()
            except chromium.BrowserError as error:
                return str(error)

        wait_for(guarded, SCREEN_TIMEOUT, what)

    def replace_page(self, how):
        """Reloads (or otherwise replaces) the page and waits for the new one's
        first frame, returning its time."""
        self.page("window.talvenReplaced = true")
        how()
        found = {}

        def check():
            ms = self.page("window.talvenReplaced || !Module.talven ? null : Module.talven.probe.firstFlipMs")
            if ms is None:
                return "the new page shows no frame yet; " + self.how_it_ended()
            found["ms"] = ms
            return None

        self.wait(check, "the page is replaced")
        return found["ms"]

    def state(self):
        return self.page("Module.talven ? Module.talven.state : null") or {}

    def first_frame_ms(self):
        found = {}

        def check():
            ms = self.page("Module.talven ? Module.talven.probe.firstFlipMs : null")
            if ms is None:
                return "no frame shown yet; " + self.how_it_ended()
            found["ms"] = ms
            return None

        self.wait(check, "the page shows its first frame")
        return found["ms"]

    def how_it_ended(self):
        state = self.state()
        said = self.page("document.getElementById('panel').classList.contains('shown') ? "
                         "document.getElementById('panel-text').textContent : 'nothing'")
        return f"exit status {state.get('exitStatus')}, the page says {said!r}"

    def screen(self):
        return ts.read_rgba(*self.tab.canvas_rgba())

    def saves(self):
        return self.page(READ_SAVES)

    def press(self, key, repeats=0):
        self.tab.press(key, repeats)

    # -- the title menu

    def wait_title(self, selection, what):
        titles = self.titles

        def check():
            width, _, rgba = self.tab.canvas_rgba()
            problem = rgba_mismatch(rgba, width, titles[selection])
            if problem and all(rgba_mismatch(rgba, width, titles[other]) for other in range(3)):
                return problem
            if problem:
                shown = next(other for other in range(3) if not rgba_mismatch(rgba, width, titles[other]))
                return f"the menu shows option{shown}"
            return None

        self.wait(check, what)
        self.ok(f"{what}: the canvas is splash.bmp with option{selection}.bmp on it, pixel for pixel")

    def walk_menu(self, presses, start):
        selection = start
        for key, step in presses:
            self.press(key)
            selection = (selection + step) % 3
            self.wait_title(selection, f"{key} steps the menu to option{selection}")
        return selection

    # -- a game on screen

    def wait_play(self, candidates, what, blinks=False):
        """Waits until the screen shows one of the (name, game) candidates and
        returns (name, the game with its unknown cells read off the screen).
        With blinks, the cursor must also blink twice meanwhile: the screen
        then shows a frame made after everything pressed before."""
        found = {}
        phases = []

        def check():
            screen = self.screen()
            problems = []
            for name, play in candidates:
                if play is None:
                    continue
                problem = play_mismatch(screen, self.pictures, play)
                if problem is None:
                    if blinks:
                        phase = ts.cursor_phase(screen, self.pictures, play.column, play.row)
                        if not phases or phases[-1] != phase:
                            phases.append(phase)
                        if len(phases) < 3:
                            return f"{len(phases) - 1} blinks of the cursor seen"
                    found["name"] = name
                    found["play"] = filled_in(screen, self.pictures, play)
                    return None
                problems.append(f"not {name}: {problem}")
            return "; ".join(problems)

        self.wait(check, what)
        return found["name"], found["play"]

    def wait_new_game(self, best):
        found = {}

        def check():
            problem, found["play"] = ts.new_game_seen(self.screen(), self.pictures, best)
            return problem

        self.wait(check, "a new game starts")
        play = found["play"]
        self.ok(f"a new game: SCORE : 0, BEST : {best}, the cursor at the bottom left carrying "
                f"element{play.carried}, rows 4 to 6 with four pairs each, rows 0 to 3 empty")
        return play

    def step(self, play, key, repeats=0):
        """Presses a move key (held for the keyboard's repeats, which count for
        nothing) and checks the game the screen then shows against the rules,
        allowing for the board moving down meanwhile."""
        after, outcome = moved(play, key)
        candidates = [(outcome, after), (f"{outcome}, then a scroll", scrolled(after))]
        scroll_first = scrolled(play)
        if scroll_first is not None:
            candidates.append((f"a scroll, then {moved(scroll_first, key)[1]}", moved(scroll_first, key)[0]))
        self.press(key, repeats)
        held = f" held for {repeats} repeats" if repeats else ""
        name, shown = self.wait_play(candidates, f"after {key}{held} from cell ({play.column},{play.row})",
                                     blinks=outcome == "refused" or repeats > 0)
        self.ok(f"{key}{held}: {name}; the cursor on cell ({shown.column},{shown.row}) carrying "
                f"element{shown.carried}, score {shown.score}, every cell as the rules say")
        return shown, name

    # -- the saves

    def wait_autosave(self, previous, what):
        found = {}

        def check():
            saves = self.saves()
            entry = saves.get(AUTOSAVE)
            if entry is None:
                return "no autosave.tvn in IndexedDB"
            if previous is not None and entry["bytes"] == previous:
                return "autosave.tvn in IndexedDB not rewritten"
            if len(entry["bytes"]) != ts.RECORD_SIZE:
                return f"autosave.tvn holds {len(entry['bytes'])} bytes"
            found["entry"] = entry
            return None

        self.wait(check, what)
        return ts.Record(bytes(found["entry"]["bytes"])), found["entry"]

    def check_saved(self, record, known, what):
        """The record is the known game in progress, or that game after one
        scroll (the board may move down between the last look and the save)."""
        play = record.play()
        wrong = []
        if record.playing != 1 or record.message != 0:
            wrong.append(f"playing {record.playing}, message {record.message}")
        if not 1 <= record.countdown <= record.interval:
            wrong.append(f"countdown {record.countdown} of {record.interval}")
        after_scroll = scrolled(known)
        if same_game(play, known):
            how = "the game as last seen"
        elif after_scroll is not None and same_game(play, after_scroll):
            how = "the game as last seen, moved down one row since"
        else:
            wrong.append(f"the record ({record}) is not the game seen (cursor ({known.column},"
                         f"{known.row}) carrying {known.carried}, score {known.score})")
        if wrong:
            raise Failure(f"{what}: " + "; ".join(wrong))
        self.ok(f"{what}: 64 bytes in IndexedDB, {how}: cursor ({record.column},{record.row}) "
                f"carrying element{record.carried}, score {record.score}, countdown {record.countdown}")

    # -- the parts of the walk

    def title_and_menu(self):
        self.start_browser()
        self.open_page()
        cold = self.first_frame_ms()
        self.wait_title(0, "the title menu appears")
        self.figure(f"first frame, cold (fresh profile): {cold:.0f} ms after navigation began")
        box = self.page("""(() => { const r = document.getElementById('canvas').getBoundingClientRect();
                           return [r.width, r.height, getComputedStyle(document.getElementById('canvas')).imageRendering,
                                   document.activeElement.id]; })()""")
        width, height, rendering, focused = box
        scale = width / ts.SCREEN_WIDTH
        if scale != int(scale) or height != ts.SCREEN_HEIGHT * scale or rendering != "pixelated":
            raise Failure(f"the canvas is drawn at {width}x{height} with image-rendering {rendering}")
        if focused != "canvas":
            raise Failure(f"the page starts with the focus on {focused!r}, not the game")
        self.ok(f"the canvas is shown at {int(scale)}x ({width:.0f}x{height:.0f}), pixelated, with the keys' focus")

        contexts = self.page("window.talvenCheck.audioContexts.map(c => c.state)")
        if contexts != ["suspended"]:
            raise Failure(f"before any key the page's sound is {contexts}, not one suspended context")
        self.ok("before any key the page's one AudioContext is suspended")
        self.walk_menu([("Down", 1)], 0)

        def running():
            states = self.page("window.talvenCheck.audioContexts.map(c => c.state)")
            return None if states == ["running"] else f"the AudioContext is {states}"

        self.wait(running, "sound starts with the first key")
        self.ok("after the first key press the AudioContext runs")
        self.walk_menu([("Down", 1), ("Down", 1), ("Up", -1), ("Left", -1), ("Right", 1), ("j", -1),
                        ("l", 1), ("i", -1), ("k", 1), ("Right", 1)], 1)

        # The menu at rest: how much of the time the page is busy.
        cpu_before = self.browser.cpu_seconds()
        before = self.page("[performance.now(), Module.talven.probe.sleptMs, Module.talven.probe.flipCount]")
        time.sleep(self.menu_seconds)
        after = self.page("[performance.now(), Module.talven.probe.sleptMs, Module.talven.probe.flipCount]")
        cpu = self.browser.cpu_seconds() - cpu_before
        span = after[0] - before[0]
        busy = 1 - (after[1] - before[1]) / span
        self.figure(f"title menu at rest: the game awake {100 * busy:.1f}% of the time, "
                    f"{1000 * (after[2] - before[2]) / span:.0f} frames a second; Chromium's processes "
                    f"used {100 * cpu / (span / 1000):.0f}% of a core")

        # A pad the browser shows only now, in its second slot.
        selection = 0
        for button, step, name in ((PAD_DOWN, 1, "d-pad down"), (PAD_UP, -1, "d-pad up"),
                                   (PAD_SOUTH, 1, "the south face button (X: down)"),
                                   (PAD_NORTH, -1, "the north face button (Y: up)")):
            selection = (selection + step) % 3
            self.page(f"window.talvenCheck.pad.press({button})")
            self.wait_title(selection, f"a game pad's {name}")
            self.page(f"window.talvenCheck.pad.release({button})")
        self.ok("a standard-layout pad revealed after start-up steps the menu like the handheld's buttons")

        # Keys go to the game only while it has the focus; a click gives it back.
        self.page("document.activeElement.blur()")
        self.press("Down")
        self.page("new Promise(resolve => setTimeout(resolve, 300))")
        self.wait_title(0, "Down without the focus changes nothing")
        hint = self.page("document.getElementById('status').textContent")
        if "Click" not in hint:
            raise Failure(f"without the focus the page says {hint!r}, not how to give it back")
        x, y = self.page("""(() => { const r = document.getElementById('canvas').getBoundingClientRect();
                                    return [r.left + r.width / 2, r.top + r.height / 2]; })()""")
        self.tab.click(x, y)
        if self.page("document.activeElement.id") != "canvas":
            raise Failure("a click on the game does not give it the focus")
        self.walk_menu([("Down", 1), ("Up", -1)], 0)
        self.ok("without the focus keys stay with the browser and the page says to click; a click gives it back")

    def new_game_and_rules(self):
        self.walk_menu([("Down", 1)], 0)
        self.press("space")  # a key the browser would scroll the page with
        play = self.wait_new_game(best=0)

        # Refused steps off the board's edge, each with its sound; a sound
        # started on its channel cuts off the same sound still playing there.
        started = self.page("window.talvenCheck.soundsStarted")
        for key in ("Down", "Left", "Down", "Left", "Down", "Left"):
            self.press(key)
            time.sleep(0.07)
        play, _ = self.step(play, "Down")
        sounds = self.page("[window.talvenCheck.soundsStarted, window.talvenCheck.mostAtOnce]")
        if sounds[0] - started < 2:
            raise Failure(f"refused steps started {sounds[0] - started} sounds")
        if sounds[1] != 1:
            raise Failure(f"one sound played {sounds[1]} times at once: effects overlap")
        self.ok(f"{sounds[0] - started} refused-step sounds started, never two copies at once")

        # Up to row 3, then into row 4: refused by a pair without the carried
        # element, taken from a pair with it.
        for attempt in range(3):
            outcomes = []
            for key, repeats in (("Up", 3), ("i", 0), ("Up", 0)):
                play, outcome = self.step(play, key, repeats)
                outcomes.append(outcome)
            refuse = [c for c in range(ts.BOARD_COLUMNS)
                      if play.cell(c, 4) and play.carried not in (play.cell(c, 4) >> 4, play.cell(c, 4) & 15)]
            take = [c for c in range(ts.BOARD_COLUMNS)
                    if play.cell(c, 4) and play.carried in (play.cell(c, 4) >> 4, play.cell(c, 4) & 15)]
            for column in refuse[:1] + take[:1]:
                while play.column != column and play.row == 3:
                    play, outcome = self.step(play, "Right" if column > play.column else "j")
                    outcomes.append(outcome)
                if play.row == 3:
                    play, outcome = self.step(play, "Up")
                    outcomes.append(outcome)
            if any(o.startswith("took") for o in outcomes):
                if not any(o.startswith("refused") for o in outcomes) and refuse:
                    raise Failure("no step into a pair was refused")
                return play
            # The board moved down meanwhile and no pair was in reach: again.
            self.press("Escape")
            self.wait_title(0, "Escape leaves the game")
            self.walk_menu([("Down", 1)], 0)
            self.press("Return")
            play = self.wait_new_game(best=0)
        raise Failure("three new games went by without a pair to take in reach")

    def leave_and_resume(self, play):
        saves = self.saves()
        previous = saves.get(AUTOSAVE, {}).get("bytes")
        self.press("Tab")  # a key the browser would move the focus with
        self.wait_title(0, "Tab leaves the game for the title menu")
        if self.page("document.activeElement.id") != "canvas":
            raise Failure("Tab moved the focus away from the game")
        record, _ = self.wait_autosave(previous, "Tab writes autosave.tvn")
        self.check_saved(record, play, "autosave.tvn after Tab")
        self.press("Return")
        _, play = self.wait_play([("the saved game", record.play())], "RESUME shows the saved game")
        self.ok("RESUME: the saved board, cursor, carried element and score")

        return record

    def reload_mid_game(self, record):
        screen = self.screen()
        seen = ts.play_seen(screen, self.pictures)
        if seen is None:
            raise Failure("the play screen shows no whole game before the reload")
        seen = copy_play(seen, score=record.score, best=record.best)
        previous = self.saves()[AUTOSAVE]["bytes"]
        warm = self.replace_page(self.tab.reload)
        self.wait_title(0, "after a reload mid-game the title menu appears")
        self.figure(f"first frame, warm (reload): {warm:.0f} ms after navigation began")
        saved, entry = self.wait_autosave(previous, "the reload saves the game in progress")
        self.check_saved(saved, seen, "autosave.tvn after the reload")
        self.press("Return")
        self.wait_play([("the saved game", saved.play())], "RESUME after the reload")
        self.ok("RESUME after the reload shows the game left mid-way")
        self.press("BackSpace")  # a key the browser would go back a page with
        self.wait_title(0, "Backspace leaves the game for the title menu")
        again, entry = self.wait_autosave(entry["bytes"], "Backspace writes autosave.tvn")
        self.check_saved(again, saved.play(), "autosave.tvn after Backspace")
        return entry

    def game_over(self, entry):
        # A game on the brink: carrying element 0 on the bottom left, with a
        # pair of 1 and 2 above and one frame to go before the board moves.
        board = [0] * (ts.BOARD_COLUMNS * ts.BOARD_ROWS)
        board[1] = 0x12
        image = record_image(0, 0, 0, board, score=120, countdown=1, interval=ts.START_INTERVAL)
        self.page(f"{WRITE_SAVE}({json.dumps(AUTOSAVE)}, {json.dumps(list(image))}, {entry['mode']})")
        self.replace_page(self.tab.reload)
        self.wait_title(0, "after a reload on the title menu")
        self.press("Return")
        background_black = ts.black_below_status(ts.read_rgba(
            ts.SCREEN_WIDTH, ts.SCREEN_HEIGHT, bytes(self.background_rgba())))
        area = ts.SCREEN_WIDTH * (ts.SCREEN_HEIGHT - ts.DISSOLVE_TOP)
        game_over_area = self.pictures.game_over.width * self.pictures.game_over.height

        def dissolving():
            screen = self.screen()
            text = ts.text_mismatch(screen, self.pictures, 2, 2, "CONGRATULATIONS : 120")
            if text:
                return text
            black = ts.black_below_status(screen)
            pieces = ts.game_over_pieces(screen, self.pictures)
            if black < area // 2 or pieces < game_over_area // 2:
                return (f"{black} black pixels (the background has {background_black}), "
                        f"{pieces} of {game_over_area} game-over pixels")
            return None

        self.wait(dissolving, "the game on the brink ends")
        self.ok("the game ends: CONGRATULATIONS : 120, black squares over most of the screen, "
                "the game-over picture pieced together")
        saves = self.saves()
        hiscore = bytes(saves.get(HISCORE, {}).get("bytes", []))
        wanted = struct.pack("<II", 120, 120 + SCORE_CHECK_ADDEND)
        if hiscore != wanted:
            raise Failure(f"hiscore.tvn in IndexedDB is {hiscore.hex()}, not {wanted.hex()}")
        self.ok("hiscore.tvn in IndexedDB: best score 120 and its check word")
        if set(saves) != {AUTOSAVE, HISCORE}:
            raise Failure(f"IndexedDB holds {sorted(saves)}, not just the two save files")
        self.ok("IndexedDB holds the two save files and nothing else (nothing of data/)")
        self.press("Escape")
        self.wait_title(0, "Escape leaves the finished game")
        # A save the game wrote on its way to the menu is committed by now.
        self.wait(lambda: None if self.page("Module.talven.state.commitsPending") == 0
                  else "a save is still being committed", "the saves committed")
        if self.page("Module.talven.state.commitErrors") != 0:
            raise Failure("a save could not be committed to IndexedDB")
        if bytes(self.saves()[AUTOSAVE]["bytes"]) != image:
            raise Failure("leaving a finished game rewrote autosave.tvn")
        self.ok("leaving the finished game leaves autosave.tvn as it was")

    def pacing(self):
        """A new game left alone: its frame periods. (It may end meanwhile:
        the dissolve's frames keep the same pace.)"""
        self.walk_menu([("Down", 1)], 0)
        self.press("Return")
        self.wait_new_game(best=120)
        if self.screenshot_path:
            # The game screen and the legend, with a margin.
            clip = self.page("""(() => {
                const a = document.getElementById('screen').getBoundingClientRect();
                const b = document.getElementById('legend').getBoundingClientRect();
                const left = Math.min(a.left, b.left) - 16, top = Math.min(a.top, b.top) - 16;
                return [left, top, Math.max(a.right, b.right) + 16 - left, Math.max(a.bottom, b.bottom) + 16 - top];
            })()""")
            self.tab.screenshot(self.screenshot_path, clip)
            self.ok(f"a screenshot of the page is in {self.screenshot_path}")
        start = self.page("performance.now()")
        time.sleep(self.pacing_seconds)
        flips = self.page(f"Module.talven.probe.flips.filter(t => t > {start} + 200)")
        periods = [b - a for a, b in zip(flips, flips[1:])]
        if len(periods) < 10:
            raise Failure(f"only {len(flips)} play frames in {self.pacing_seconds} s")
        pacing = self.page("Module.ENV.TALVEN_PACING")
        over = sum(1 for period in periods if period > 62)
        self.figure(f"play frames (TALVEN_PACING={pacing}): mean {statistics.mean(periods):.2f} ms, "
                    f"longest {max(periods):.2f} ms ({over} over 62 ms), shortest {min(periods):.2f} ms "
                    f"over {len(periods)} frames")
        self.press("Escape")
        self.wait_title(0, "Escape leaves the game")
        hiscore = bytes(self.saves()[HISCORE]["bytes"])
        self.best = struct.unpack("<I", hiscore[:4])[0]  # the game may have beaten 120 meanwhile

    def background_rgba(self):
        _, _, rows = read_bmp_rgb(os.path.join(self.data_dir, "background.bmp"))
        rgba = bytearray()
        for row in rows:
            pixels = bytearray(len(row) // 3 * 4)
            pixels[0::4], pixels[1::4], pixels[2::4] = row[0::3], row[1::3], row[2::3]
            pixels[3::4] = b"\xff" * (len(row) // 3)
            rgba += pixels
        return rgba

    def wait_ended(self, what):
        def check():
            shown = self.page("""(() => { const panel = document.getElementById('panel');
                const p = panel.getBoundingClientRect(), c = document.getElementById('canvas').getBoundingClientRect();
                return [getComputedStyle(panel).display, panel.textContent.trim().replace(/\\s+/g, ' '),
                        p.left <= c.left && p.top <= c.top && p.right >= c.right && p.bottom >= c.bottom,
                        Module.talven.state.exitStatus]; })()""")
            display, text, covers, status = shown
            if display == "none" or not covers:
                return "the end panel is not shown over the game"
            if not text.startswith("TALVEN has ended.") or "Play again" not in text:
                return f"the end panel says {text!r}"
            if status != 0:
                return f"the program's status is {status}"
            return None

        self.wait(check, what)
        self.ok(f"{what}: exit status 0, the page says 'TALVEN has ended.' over the game, with 'Play again'")

    def quit(self):
        self.walk_menu([("Up", -1)], 0)
        self.press("Return")
        self.wait_ended("QUIT on the title menu")
        self.replace_page(lambda: self.page("document.getElementById('again').click()"))
        self.wait_title(0, "Play again starts the game again")
        self.press("Escape")
        self.wait_ended("Escape on the title menu")

    def after_restart(self):
        self.check_console()
        if not self.browser.close():
            raise Failure("the browser did not end when asked to close, and was stopped")
        self.ok("the browser closed")
        try:
            self.start_browser()
        except chromium.CannotStart as reason:
            raise Failure(f"Chromium did not start again: {reason}") from reason
        self.open_page()
        self.wait_title(0, "the title menu in the restarted browser")
        self.walk_menu([("Down", 1)], 0)
        self.press("Return")
        play = self.wait_new_game(best=self.best)
        self.ok(f"after the browser's restart the best score is still {self.best}")
        play, _ = self.step(play, "Right")
        previous = self.saves().get(AUTOSAVE, {}).get("bytes")
        self.tab.close()
        self.ok("the tab closed mid-game")
        # The saves are read from a plain page of the same site, so that the
        # game's next start surely finds what the closed tab wrote.
        self.tab = self.browser.open_tab(self.url + "icon.png")  # not the game: its console is not checked
        record, _ = self.wait_autosave(previous, "closing the tab saves the game in progress")
        self.tab.close()
        self.open_page()
        self.wait_title(0, "the title menu in a new tab")
        self.check_saved(record, play, "autosave.tvn after closing the tab")
        self.press("Return")
        self.wait_play([("the saved game", record.play())], "RESUME in the new tab")
        self.ok("RESUME in the new tab shows the game that was open when the tab closed")
        self.press("Escape")
        self.wait_title(0, "Escape leaves the game")
        self.press("Escape")
        self.wait_ended("Escape on the title menu")

    def check_console(self):
        errors = [error for tab in self.tabs for error in tab.errors()]
        if errors:
            raise Failure("the console shows errors: " + " | ".join(errors[:5]))
        self.ok(f"no error in the console of the {len(self.tabs)} tabs so far")

    def run(self):
        self.title_and_menu()
        play = self.new_game_and_rules()
        record = self.leave_and_resume(play)
        entry = self.reload_mid_game(record)
        self.game_over(entry)
        self.pacing()
        self.quit()
        self.after_restart()
        self.check_console()

    def stop(self):
        if self.browser is not None:
            self.browser.stop()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("data")
    parser.add_argument("--screenshot", help="where to write a screenshot of the page in play")
    parser.add_argument("--pacing-seconds", type=float, default=3,
                        help="how long to leave a game alone to measure its pacing (default 3)")
    parser.add_argument("--menu-seconds", type=float, default=2,
                        help="how long to leave the title menu alone to measure its cost (default 2)")
    args = parser.parse_args(argv[1:])
    site, data_dir = os.path.abspath(args.site), os.path.abspath(args.data)
    if not os.path.exists(os.path.join(site, "talven.wasm")):
        print(f"FAILED: no web build in {site} (scripts/web.sh build makes it)")
        return 1
    # A timeout around this script ends it with SIGTERM: clean up all the same.
    def terminated(_signal, _frame):
        raise Failure("terminated from outside")

    signal.signal(signal.SIGTERM, terminated)
    started = time.monotonic()
    server = serve.start(site)
    profile = tempfile.mkdtemp(prefix="talven-web-")
    walk = Walk(server.url, data_dir, profile, args.screenshot, args.pacing_seconds, args.menu_seconds)
    failed = 0
    try:
        print(f"serving {site} at {server.url}; browser profile {profile}", flush=True)
        walk.run()
    except chromium.CannotStart as reason:
        print(f"SKIPPED: Chromium cannot start here: {reason}")
        return 0
    except (Failure, chromium.BrowserError) as problem:
        failed = 1
        print(f"FAILED: {problem}")
    finally:
        walk.stop()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"browser walk-through took {time.monotonic() - started:.1f} s")
    print(f"web: {walk.passed} passed, {failed} failed")
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
