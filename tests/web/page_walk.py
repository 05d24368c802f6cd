"""What the browser walks share: the built page served on 127.0.0.1, a
headless Chromium with a profile of its own, the game's pictures and rules as
a player knows them, and a Walk that reads the page's canvas and saves.

Each walk is a set of unittest classes, one per part, each with its own
server and browser (started once per class); tests.web.page_walk.PageCase is
their base. The site is build-web/site unless TALVEN_WEB_SITE names another
folder (scripts/web.sh build makes it).
"""

import json
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [p for p in (HERE, os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "web"))
                if p not in sys.path]
import chromium  # noqa: E402
import game_numbers as gn  # noqa: E402
import serve  # noqa: E402
import talven_screen as ts  # noqa: E402
from talven_window import Failure, wait_for  # noqa: E402

SITE = os.path.abspath(os.environ.get("TALVEN_WEB_SITE", os.path.join(ROOT, "build-web", "site")))
DATA = os.path.join(ROOT, "data")
SCREEN_TIMEOUT = 20  # bounds every wait, so that a hang ends the check
GAME_DIR = "/talven"
AUTOSAVE = f"{GAME_DIR}/{gn.AUTOSAVE_FILE}"
HISCORE = f"{GAME_DIR}/{gn.HISCORE_FILE}"
SCORE_CHECK_ADDEND = gn.SCORE_CHECK_ADDEND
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
                     board=board, score=play.score + gn.TAKE_POINTS)


# The rule behind each outcome, for the walks' messages.
RULES = {
    "took": f"the take rule: the pair's other element carried, the cell emptied, "
            f"the score up by TAKE_POINTS ({gn.TAKE_POINTS})",
    "moved": "a step onto an empty cell",
    "refused": "a refused move: off the board's edge, or onto a pair without the carried element",
    "scroll": "the scroll: every row down one, the player riding down or taking the arriving pair",
}


def rules_of(name):
    """The rules a candidate's name (say "took, then a scroll") stands for."""
    return "; ".join(rule for outcome, rule in RULES.items() if outcome in name)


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
    status = ts.status_mismatch(screen, pictures, ts.score_texts(play.score, play.best))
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

READ_SAVES_IN = """(name => new Promise((resolve, reject) => {
  const request = indexedDB.open(name);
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
}))"""
READ_SAVES = "%s(%s)" % (READ_SAVES_IN, json.dumps(GAME_DIR))

WRITE_SAVE = """((path, bytes, mode, name = %s) => new Promise((resolve, reject) => {
  const request = indexedDB.open(name);
  request.onsuccess = () => {
    const database = request.result;
    const transaction = database.transaction(['FILE_DATA'], 'readwrite');
    transaction.objectStore('FILE_DATA').put(
      { timestamp: new Date(), mode: mode, contents: new Uint8Array(bytes) }, path);
    transaction.oncomplete = () => { database.close(); resolve(true); };
    transaction.onabort = () => reject(String(transaction.error));
  };
  request.onerror = () => reject(String(request.error));
}))""" % json.dumps(GAME_DIR)


def record_image(column, row, carried, board, score, countdown, interval, playing=1, message=0):
    return ts.Record.image_of(column=column, row=row, carried=carried, board=board, score=score,
                              countdown=countdown, interval=interval, playing=playing,
                              message=message)


# ---------------------------------------------------------------------------


class Walk:
    def __init__(self, site_url, data_dir, profile, screenshot,
                 pacing_seconds=float(os.environ.get("TALVEN_WEB_PACING_SECONDS", 3)),
                 menu_seconds=float(os.environ.get("TALVEN_WEB_MENU_SECONDS", 2))):
        self.url = site_url
        self.pacing_seconds = pacing_seconds
        self.menu_seconds = menu_seconds
        self.data_dir = data_dir
        self.profile = profile
        self.screenshot_path = screenshot
        self.pictures = ts.Pictures(data_dir)
        self.titles = [title_screen(data_dir, selection) for selection in range(gn.MENU_ENTRIES)]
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

    def open_page(self, new_window=False):
        self.tab = self.browser.open_tab(new_window=new_window)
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
            if problem and all(rgba_mismatch(rgba, width, titles[other]) for other in range(gn.MENU_ENTRIES)):
                return problem
            if problem:
                shown = next(other for other in range(gn.MENU_ENTRIES) if not rgba_mismatch(rgba, width, titles[other]))
                return f"the menu shows option{shown}"
            return None

        self.wait(check, what)
        self.ok(f"{what}: the canvas is splash.bmp with option{selection}.bmp on it, pixel for pixel")

    def walk_menu(self, presses, start):
        selection = start
        for key, step in presses:
            self.press(key)
            selection = (selection + step) % gn.MENU_ENTRIES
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
                problems.append(f"not {name} ({rules_of(name)}): {problem}")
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
        self.ok(f"a new game: {gn.STATUS_SCORE_TEXT % 0}, {gn.STATUS_BEST_TEXT % best}, the cursor at "
                f"the bottom left carrying element{play.carried}, {gn.PREPARED_ROWS} rows with pairs "
                f"at the top, the rest empty")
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
        self.ok(f"{what}: {gn.RECORD_SIZE} bytes in IndexedDB, {how}: cursor ({record.column},{record.row}) "
                f"carrying element{record.carried}, score {record.score}, countdown {record.countdown}")

    # -- the parts of the walk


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
            if not text.startswith("TALVEN has ended.") or "Play again" not in text or "kept" not in text:
                return f"the end panel says {text!r}"
            if status != 0:
                return f"the program's status is {status}"
            return None

        self.wait(check, what)
        self.ok(f"{what}: exit status 0, the page says 'TALVEN has ended.' over the game, that the saves "
                f"are kept, with 'Play again'")

    def check_console(self):
        errors = [error for tab in self.tabs for error in tab.errors()]
        if errors:
            raise Failure("the console shows errors: " + " | ".join(errors[:5]))
        self.ok(f"no error in the console of the {len(self.tabs)} tabs so far")

    def stop(self):
        if self.browser is not None:
            self.browser.stop()




AXE = os.path.join(ROOT, "tools", "web-audit", "node_modules", "axe-core", "axe.min.js")


def axe_violations(tab):
    """axe-core's violations on the page as it is now: [(rule, impact, where)].
    Raises unittest.SkipTest when axe-core is not installed (80-web.sh
    installs it with npm into tools/web-audit/node_modules/)."""
    if not os.path.exists(AXE):
        raise unittest.SkipTest(f"axe-core is not installed ({AXE}; npm ci in tools/web-audit)")
    with open(AXE) as f:
        tab.evaluate(f.read() + "\n;true")
    found = tab.evaluate("axe.run(document).then(r => r.violations.map(v => "
                         "[v.id, v.impact, v.nodes.map(n => n.target.join(' ')).join(', ')]))", timeout=60)
    return [tuple(violation) for violation in found]


class PageCase(unittest.TestCase):
    """A part of a walk: the site served and a browser started for the class,
    both ended after it. WALK is the Walk class to drive the page with."""

    WALK = Walk
    screenshot = None

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(SITE, "talven.wasm")):
            raise Failure(f"no web build in {SITE} (scripts/web.sh build makes it)")
        cls.server = cls.start_server(cls.site_folder())
        cls.profile = tempfile.mkdtemp(prefix="talven-web-")
        cls.walk = cls.WALK(cls.server.url, DATA, cls.profile, cls.screenshot)
        try:
            cls.walk.start_browser()
        except chromium.CannotStart as reason:
            cls.tearDownClass()
            raise unittest.SkipTest(f"Chromium cannot start here: {reason}")

    @classmethod
    def site_folder(cls):
        return SITE

    @classmethod
    def start_server(cls, folder):
        return serve.start(folder)

    @classmethod
    def tearDownClass(cls):
        cls.walk.stop()
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.profile, ignore_errors=True)
