"""What the TALVEN window should show, and what it does show.

Pictures come from the game's own data/*.bmp files; screenshots come from
`xwd` dumps of the real window. Both become Image objects of 565 colour levels,
so that a region of the screen can be compared with a picture (or part of one)
pixel by pixel. The window may be scaled up with nearest-neighbour sampling:
a screenshot is then read at the centre of each game pixel's block.
"""

import struct
import subprocess

import game_numbers as gn

# The game's own numbers (see game_numbers.py), under their C++ names.
SCREEN_WIDTH = gn.SCREEN_WIDTH
SCREEN_HEIGHT = gn.SCREEN_HEIGHT
BOARD_COLUMNS = gn.BOARD_COLUMNS
BOARD_ROWS = gn.BOARD_ROWS
MENU_OPTION_X = gn.MENU_OPTION_X
MENU_OPTION_Y = gn.MENU_OPTION_Y
GAME_OVER_X = gn.GAME_OVER_X
GAME_OVER_Y = gn.GAME_OVER_Y
RECORD_SIZE = gn.RECORD_SIZE
START_INTERVAL = gn.START_INTERVAL
# The dissolve leaves the status strip alone.
DISSOLVE_TOP = gn.STATUS_STRIP_HEIGHT


# Every picture is made of RGB565 colours, and the X server shows them widened
# to 8 bits a channel. However the widening rounds, dropping the low bits again
# gives back the 565 levels exactly, so pixels are compared as 565 levels.
RED_LEVELS = bytes(v >> 3 for v in range(256))
GREEN_LEVELS = bytes(v >> 2 for v in range(256))
BLUE_LEVELS = bytes(v >> 3 for v in range(256))


class Image:
    """Width x height pixels as three planes of 565 levels (red, green, blue),
    each a list of rows of bytes, top row first."""

    def __init__(self, width, height, planes):
        self.width = width
        self.height = height
        self.planes = planes

    def at(self, x, y):
        return tuple(plane[y][x] for plane in self.planes)


def _planes_from_rows(rows, offsets, step, width, sample=0, every=1):
    """Quantised planes from rows of packed pixels whose red, green and blue
    bytes sit at the given offsets within each pixel of step bytes."""
    planes = ([], [], [])
    for row in rows:
        for plane, offset, levels in zip(planes, offsets, (RED_LEVELS, GREEN_LEVELS, BLUE_LEVELS)):
            begin = sample * step + offset
            plane.append(row[begin : begin + width * every * step : every * step].translate(levels))
    return planes


def read_bmp(path):
    """An uncompressed 24-bit Windows bitmap, bottom-up or top-down."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0:
        raise ValueError(f"{path}: {bits}-bit BMP with compression {compression} is not read here")
    stride = (width * 3 + 3) & ~3
    top_down = height < 0
    height = abs(height)
    rows = []
    for y in range(height):
        source_row = y if top_down else height - 1 - y
        rows.append(data[offset + source_row * stride : offset + source_row * stride + width * 3])
    return Image(width, height, _planes_from_rows(rows, (2, 1, 0), 3, width))


def _xwd_layout(data):
    """Width, height, bytes a row, bytes a pixel, the red, green and blue byte
    offsets within a pixel, and where the pixels start, of a ZPixmap
    true-colour dump written by `xwd` with 8-bit channels in 24 or 32 bits a
    pixel."""
    fields = struct.unpack_from(">20I", data, 0)
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, stride, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = fields
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"xwd dump with format {pixmap_format} and {bits_per_pixel} bits a pixel")
    step = bits_per_pixel // 8
    offsets = []
    for mask in (red_mask, green_mask, blue_mask):
        if mask not in (0xFF, 0xFF00, 0xFF0000):
            raise ValueError(f"xwd dump with channel mask {mask:#x}")
        byte = {0xFF: 0, 0xFF00: 1, 0xFF0000: 2}[mask]
        offsets.append(byte if byte_order == 0 else step - 1 - byte)
    start = header_size + 12 * ncolors
    if len(data) < start + stride * height:
        raise ValueError("xwd dump is cut short")
    return width, height, stride, step, offsets, start


def read_xwd(data, scale=1):
    """An `xwd` dump (see _xwd_layout), sampled at the centre of each
    scale x scale block."""
    width, height, stride, step, offsets, start = _xwd_layout(data)
    if width % scale or height % scale:
        raise ValueError(f"a {width}x{height} window is not a multiple of the scale {scale}")
    middle = scale // 2
    rows = [data[start + y * stride : start + (y + 1) * stride]
            for y in range(middle, height, scale)]
    return Image(width // scale, height // scale,
                 _planes_from_rows(rows, offsets, step, width // scale, middle, scale))


def _black(data, offsets, step):
    """True when every pixel of packed pixel bytes is black."""
    return not any(any(data[offset::step]) for offset in offsets)


def read_full_screen_xwd(data):
    """The game's 320x240 pixels in an `xwd` dump of a window that fills the
    display, and the scale they show at, when they fill the largest whole step
    that fits, centred, with nothing but black around them; else (None, what
    differs). Every game pixel must be a block of one colour: no row or column
    of the display may be shared by two game pixels, as happens at a
    fractional scale."""
    width, height, stride, step, offsets, start = _xwd_layout(data)
    scale = min(width // SCREEN_WIDTH, height // SCREEN_HEIGHT)
    if scale < 1:
        return None, f"a {width}x{height} window cannot show {SCREEN_WIDTH}x{SCREEN_HEIGHT}"
    left = (width - SCREEN_WIDTH * scale) // 2
    top = (height - SCREEN_HEIGHT * scale) // 2
    begin, end = left * step, (left + SCREEN_WIDTH * scale) * step

    def row(y):
        return data[start + y * stride : start + y * stride + width * step]

    for y in list(range(top)) + list(range(top + SCREEN_HEIGHT * scale, height)):
        if not _black(row(y), offsets, step):
            return None, f"display row {y}, above or below the game at scale {scale}, is not black"
    rows = []
    for game_y in range(SCREEN_HEIGHT):
        first = row(top + game_y * scale)
        if not (_black(first[:begin], offsets, step) and _black(first[end:], offsets, step)):
            return None, (f"display row {top + game_y * scale} is not black left of x {left} "
                          f"and right of x {left + SCREEN_WIDTH * scale}")
        shown = first[begin:end]
        blocks = b"".join(shown[x * scale * step : x * scale * step + step] * scale
                          for x in range(SCREEN_WIDTH))
        if shown != blocks:
            column = next(i for i in range(len(shown)) if shown[i] != blocks[i]) // step
            return None, (f"game row {game_y}: display column {left + column} differs from the "
                          f"rest of its game pixel's {scale}-pixel step")
        for extra in range(1, scale):
            if row(top + game_y * scale + extra)[begin:end] != shown:
                return None, (f"game row {game_y}: display row {top + game_y * scale + extra} "
                              f"differs from the first of its {scale}-pixel step")
        rows.append(shown)
    image = Image(SCREEN_WIDTH, SCREEN_HEIGHT,
                  _planes_from_rows(rows, offsets, step, SCREEN_WIDTH, 0, scale))
    return image, scale


def read_rgba(width, height, data):
    """Pixels as 8-bit red, green, blue and alpha bytes, top row first (what a
    browser's canvas gives)."""
    rows = [data[y * width * 4 : (y + 1) * width * 4] for y in range(height)]
    return Image(width, height, _planes_from_rows(rows, (0, 1, 2), 4, width))


def dump_window(display, window):
    """The window's current contents as an `xwd` dump, straight from the X server."""
    dump = subprocess.run(["xwd", "-silent", "-id", str(window)], env={"DISPLAY": display},
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, timeout=20)
    if dump.returncode != 0:
        raise RuntimeError(f"xwd failed: {dump.stderr.decode(errors='replace').strip()}")
    return dump.stdout


def screen_of_dump(dump, scale):
    """The game's 320x240 pixels in a dump of its window at the given scale."""
    screen = read_xwd(dump, scale)
    if (screen.width, screen.height) != (SCREEN_WIDTH, SCREEN_HEIGHT):
        raise RuntimeError(f"the window shows {screen.width}x{screen.height} game pixels "
                           f"at scale {scale}, not {SCREEN_WIDTH}x{SCREEN_HEIGHT}")
    return screen


def capture_window(display, window, scale):
    """The window's current contents as the game's 320x240 pixels."""
    return screen_of_dump(dump_window(display, window), scale)


class Mismatch:
    """How a region of the screen differs from a picture; true when it does not."""

    def __init__(self, total):
        self.total = total
        self.count = 0
        self.first = None
        self.counted = True

    def add(self, where, seen, wanted):
        self.count += 1
        if self.first is None:
            self.first = (where, seen, wanted)

    def __bool__(self):
        return self.count == 0

    def __str__(self):
        if self.count == 0:
            return "all pixels match"
        (x, y), seen, wanted = self.first
        how_many = f"{self.count} of {self.total} pixels differ" if self.counted else "differs"
        return (f"{how_many}; first at ({x},{y}): "
                f"screen has 565 levels {seen}, picture {wanted}")


def compare(screen, picture, x, y, part=None, skip_columns=None, quick=False):
    """Compares the picture (or its part (sx, sy, w, h)) with the screen at (x, y).

    skip_columns, a range of picture columns, leaves those out (where something
    else is drawn over the picture). A quick comparison stops at the first
    difference instead of counting them all.
    """
    sx, sy, w, h = part if part is not None else (0, 0, picture.width, picture.height)
    result = Mismatch(w * h)
    result.counted = not quick
    spans = [(sx, sx + w)]
    if skip_columns is not None:
        spans = [(sx, max(sx, skip_columns.start)), (min(sx + w, skip_columns.stop), sx + w)]
    for py in range(sy, sy + h):
        screen_y = y + py - sy
        for begin, end in spans:
            if begin >= end:
                continue
            screen_x = x + begin - sx
            same = all(s[screen_y][screen_x : screen_x + end - begin] == p[py][begin:end]
                       for s, p in zip(screen.planes, picture.planes))
            if same:
                continue
            for px in range(begin, end):
                seen = screen.at(x + px - sx, screen_y)
                wanted = picture.at(px, py)
                if seen != wanted:
                    result.add((x + px - sx, screen_y), seen, wanted)
                    if quick:
                        return result
    return result


class Pictures:
    """The game's pictures, read from its data folder."""

    def __init__(self, data_dir):
        def load(name):
            return read_bmp(f"{data_dir}/{name}.bmp")

        self.splash = load("splash")
        self.background = load("background")
        self.options = [load(f"option{i}") for i in range(3)]
        self.elements = [load(f"element{i}") for i in range(4)]
        self.shield = load("shield")
        self.cursors = [load(f"cursor{i}") for i in range(2)]
        self.game_over = load("gameover")
        self.font = load("font")


def cell_origin(column, row):
    return (gn.BOARD_LEFT + gn.BOARD_COLUMN_SPACING * column,
            gn.BOARD_BOTTOM_ROW_Y - gn.BOARD_ROW_SPACING * row)


# ---------------------------------------------------------------------------
# What the title menu and the play screen must look like


def menu_mismatch(screen, pictures, selection, quick=False):
    """None when the screen shows the splash with the selection's option picture
    on it, else what differs."""
    option = compare(screen, pictures.options[selection], MENU_OPTION_X, MENU_OPTION_Y, quick=quick)
    if not option:
        return f"option{selection}: {option}"
    option_width, option_height = pictures.options[selection].width, pictures.options[selection].height
    bottom = MENU_OPTION_Y + option_height
    parts = (
        ((0, 0, SCREEN_WIDTH, MENU_OPTION_Y), None),
        ((0, MENU_OPTION_Y, SCREEN_WIDTH, option_height),
         range(MENU_OPTION_X, MENU_OPTION_X + option_width)),
        ((0, bottom, SCREEN_WIDTH, SCREEN_HEIGHT - bottom), None),
    )
    for part, skip in parts:
        splash = compare(screen, pictures.splash, 0, part[1], part=part, skip_columns=skip,
                         quick=quick)
        if not splash:
            return f"splash: {splash}"
    return None


def menu_selection(screen, pictures):
    """Which option (0, 1, 2) the title menu shows, or None when the screen is
    not the title menu."""
    for selection in range(gn.MENU_ENTRIES):
        if menu_mismatch(screen, pictures, selection, quick=True) is None:
            return selection
    return None


def _under_carried(pictures):
    """The columns of the cursor picture that the carried element covers."""
    return range(gn.CURSOR_CARRIED_X, gn.CURSOR_CARRIED_X + pictures.elements[0].width)


def cursor_mismatch(screen, pictures, column, row, carried, quick=False):
    """None when the cursor (in either blink phase) is at the cell carrying the
    element, else what differs."""
    x, y = cell_origin(column, row)
    element = compare(screen, pictures.elements[carried], x + gn.CURSOR_CARRIED_X, y, quick=quick)
    if not element:
        return f"carried element{carried} at cell ({column},{row}): {element}"
    under_element = _under_carried(pictures)
    phases = [compare(screen, cursor, x, y, skip_columns=under_element, quick=quick)
              for cursor in pictures.cursors]
    if not any(phases):
        return f"cursor at cell ({column},{row}): phase 0: {phases[0]}; phase 1: {phases[1]}"
    return None


def cursor_phase(screen, pictures, column, row):
    """Which blink phase (0, 1) of the cursor picture the cell shows, or None."""
    x, y = cell_origin(column, row)
    under_element = _under_carried(pictures)
    for phase, cursor in enumerate(pictures.cursors):
        if compare(screen, cursor, x, y, skip_columns=under_element, quick=True):
            return phase
    return None


def carried_element_seen(screen, pictures, column, row):
    """Which element the cursor at the cell carries on screen, or None when the
    cursor is not there."""
    for element in range(gn.ELEMENT_COUNT):
        if cursor_mismatch(screen, pictures, column, row, element, quick=True) is None:
            return element
    return None


def cell_mismatch(screen, pictures, column, row, cell, shift=0, quick=False):
    """None when an empty cell shows the background, or a pair its two elements
    with the shield between them (the pair moved right by shift), else what
    differs."""
    x, y = cell_origin(column, row)
    if cell == 0:
        # A pair covers both its halves, as tall as an element.
        width = gn.PAIR_SECOND_HALF_X + pictures.elements[0].width
        empty = compare(screen, pictures.background, x, y,
                        part=(x, y, width, pictures.elements[0].height), quick=quick)
        return None if empty else f"empty cell ({column},{row}): {empty}"
    x += shift
    high, low = cell >> 4, cell & 0x0F
    shield = range(gn.PAIR_SHIELD_X, gn.PAIR_SHIELD_X + pictures.shield.width)
    second = gn.PAIR_SECOND_HALF_X
    halves = (
        ("first half", lambda: compare(screen, pictures.elements[high], x, y,
                                       skip_columns=shield, quick=quick)),
        ("second half", lambda: compare(screen, pictures.elements[low], x + second, y,
                                        skip_columns=range(shield.start - second,
                                                           shield.stop - second),
                                        quick=quick)),
        ("shield", lambda: compare(screen, pictures.shield, x + gn.PAIR_SHIELD_X, y, quick=quick)),
    )
    for name, comparison in halves:
        result = comparison()
        if not result:
            return f"pair {cell:#04x} at cell ({column},{row}), {name}: {result}"
    return None


FONT_GLYPH_WIDTH = gn.FONT_GLYPH_WIDTH


def text_mismatch(screen, pictures, x, y, text):
    """None when the text is drawn glyph by glyph from the font at (x, y)."""
    for i, char in enumerate(text):
        glyph = ord(char) - 32
        part = (FONT_GLYPH_WIDTH * (glyph % gn.FONT_GLYPHS_PER_ROW),
                gn.FONT_GLYPH_HEIGHT * (glyph // gn.FONT_GLYPHS_PER_ROW),
                FONT_GLYPH_WIDTH, gn.FONT_GLYPH_HEIGHT)
        result = compare(screen, pictures.font, x + FONT_GLYPH_WIDTH * i, y, part=part)
        if not result:
            return f"text {text!r}, character {i} {char!r}: {result}"
    return None


def score_texts(score, best):
    """The status line of a game in progress: ((x, text), (x, text))."""
    return ((gn.STATUS_TEXT_X, gn.STATUS_SCORE_TEXT % score),
            (gn.STATUS_BEST_X, gn.STATUS_BEST_TEXT % best))


def status_mismatch(screen, pictures, texts):
    """None when the top strip is the background's with exactly the given
    texts ((x, text) pairs at the status line's y) on it."""
    covered = sorted((x, x + FONT_GLYPH_WIDTH * len(text)) for x, text in texts)
    for x, text in texts:
        problem = text_mismatch(screen, pictures, x, gn.STATUS_TEXT_Y, text)
        if problem:
            return problem
    bare = []
    left = 0
    for begin, end in covered:
        bare.append((left, begin))
        left = end
    bare.append((left, SCREEN_WIDTH))
    for begin, end in bare:
        if begin < end:
            strip = compare(screen, pictures.background, begin, 0,
                            part=(begin, 0, end - begin, gn.STATUS_STRIP_HEIGHT))
            if not strip:
                return f"status strip beside the texts: {strip}"
    return None


class Play:
    """What the play screen shows of a game."""

    def __init__(self, column, row, carried, board, score=0, best=0):
        self.column = column
        self.row = row
        self.carried = carried
        self.board = list(board)
        self.score = score
        self.best = best

    def cell(self, column, row):
        return self.board[column * BOARD_ROWS + row]

    def moved_to(self, column, row):
        """The same game with the cursor on another (empty) cell."""
        return Play(column, row, self.carried, self.board, self.score, self.best)


def play_mismatch(screen, pictures, record):
    """None when the screen is the play screen drawn from the record (or Play):
    the status texts, every cell in place, the cursor."""
    status = status_mismatch(screen, pictures, score_texts(record.score, record.best))
    if status:
        return status
    for row in range(BOARD_ROWS):
        for column in range(BOARD_COLUMNS):
            if (column, row) == (record.column, record.row):
                continue
            problem = cell_mismatch(screen, pictures, column, row, record.cell(column, row))
            if problem:
                return problem
    return cursor_mismatch(screen, pictures, record.column, record.row, record.carried)


PAIRS = [high * 16 + low for high in range(gn.ELEMENT_COUNT) for low in range(gn.ELEMENT_COUNT)
         if high != low]
# Where a trembling row may start, its own place first.
TREMBLE_SHIFTS = tuple(sorted(range(-gn.TREMBLE_REACH, gn.TREMBLE_REACH + 1), key=abs))


def cell_seen(screen, pictures, column, row, shifts=(0,)):
    """What the cell shows: 0 for the background, a pair's value, or None."""
    for cell in [0] + PAIRS:
        for shift in shifts if cell else (0,):
            if cell_mismatch(screen, pictures, column, row, cell, shift, quick=True) is None:
                return cell
    return None


def board_seen(screen, pictures, cursor, shifts=(0,)):
    """The board as the screen shows it, cell by cell in the record's order
    (column by column), with the cursor's cell taken as empty; a cell that
    shows neither the background nor any pair is None."""
    return [0 if (column, row) == cursor else cell_seen(screen, pictures, column, row, shifts)
            for column in range(BOARD_COLUMNS) for row in range(BOARD_ROWS)]


def new_game_seen(screen, pictures, best=0):
    """A fresh play screen: score 0 and the best score, the cursor at the
    bottom left, rows 4 to 6 with four pairs each and rows 0 to 3 empty.
    Returns (None, its Play), or (what is wrong, None)."""
    status = status_mismatch(screen, pictures, score_texts(0, best))
    if status:
        return status, None
    carried = carried_element_seen(screen, pictures, 0, 0)
    if carried is None:
        return cursor_mismatch(screen, pictures, 0, 0, 0), None
    board = board_seen(screen, pictures, (0, 0))
    if None in board:
        where = board.index(None)
        return f"cell ({where // BOARD_ROWS},{where % BOARD_ROWS}) shows no pair", None
    play = Play(0, 0, carried, board, 0, best)
    for row in range(BOARD_ROWS):
        pairs = sum(1 for column in range(BOARD_COLUMNS) if play.cell(column, row))
        # A new game scrolls PREPARED_ROWS rows in, each a pair in every column but one.
        wanted = gn.BOARD_COLUMNS - 1 if row >= gn.BOARD_ROWS - gn.PREPARED_ROWS else 0
        if pairs != wanted:
            return (f"row {row} holds {pairs} pairs, a new game has {wanted} there "
                    f"(PREPARED_ROWS = {gn.PREPARED_ROWS} rows of BOARD_COLUMNS - 1 pairs)"), None
    return None, play


def play_seen(screen, pictures):
    """The game the play screen shows (the cursor found wherever it is, the rows
    read with or without a tremble), or None when it shows no whole game."""
    for column in range(BOARD_COLUMNS):
        for row in range(BOARD_ROWS):
            carried = carried_element_seen(screen, pictures, column, row)
            if carried is None:
                continue
            board = board_seen(screen, pictures, (column, row), TREMBLE_SHIFTS)
            if None in board:
                return None
            return Play(column, row, carried, board)
    return None


def trembling_rows(screen, pictures):
    """The rows whose pairs are drawn one pixel off their place."""
    rows = []
    for row in range(BOARD_ROWS):
        for column in range(BOARD_COLUMNS):
            if (cell_seen(screen, pictures, column, row) is None
                    and cell_seen(screen, pictures, column, row, (1, -1)) is not None):
                rows.append(row)
                break
    return rows


def game_over_pieces(screen, pictures):
    """How many pixels of the game-over picture's area show that picture."""
    game_over = pictures.game_over
    placed = 0
    for py in range(game_over.height):
        for px in range(game_over.width):
            if screen.at(GAME_OVER_X + px, GAME_OVER_Y + py) == game_over.at(px, py):
                placed += 1
    return placed


def black_below_status(screen):
    """How many pixels below the status strip are black."""
    return sum(1 for y in range(DISSOLVE_TOP, SCREEN_HEIGHT) for x in range(SCREEN_WIDTH)
               if screen.at(x, y) == (0, 0, 0))


# ---------------------------------------------------------------------------
# The 64-byte game record, as the autosave file holds it


# The record's fields that the walks read, by the names they give them; the
# rest keep their C++ names.
RECORD_NAMES = {"cursorColumn": "column", "cursorRow": "row", "carriedElement": "carried",
                "bestScore": "best", "soundRequests": "sounds"}


class Record:
    """The fields of the record image, little-endian, as the game lays them out."""

    LAYOUT = "<" + "".join(field["format"] for field in gn.RECORD_FIELDS)

    def __init__(self, image):
        if len(image) != RECORD_SIZE:
            raise ValueError(f"record is {len(image)} bytes, not {RECORD_SIZE}")
        for field, value in zip(gn.RECORD_FIELDS, struct.unpack(self.LAYOUT, image)):
            setattr(self, RECORD_NAMES.get(field["name"], field["name"]), value)
        self.board = list(self.board)

    @staticmethod
    def image_of(**values):
        """The image of a record with the given fields (by the names above),
        zero in every other field."""
        fields = []
        for field in gn.RECORD_FIELDS:
            value = values.get(RECORD_NAMES.get(field["name"], field["name"]))
            if field["format"].endswith("s"):
                value = bytes(value) if value is not None else bytes(field["size"])
            fields.append(value if value is not None else 0)
        return struct.pack(Record.LAYOUT, *fields)

    @staticmethod
    def bytes_of(name):
        """Where a field lies, as "byte N" or "bytes N-M"."""
        field = next(f for f in gn.RECORD_FIELDS if RECORD_NAMES.get(f["name"], f["name"]) == name)
        first, last = field["offset"], field["offset"] + field["size"] - 1
        return f"byte {first}" if first == last else f"bytes {first}-{last}"

    def cell(self, column, row):
        return self.board[column * BOARD_ROWS + row]

    def play(self):
        return Play(self.column, self.row, self.carried, self.board, self.score, self.best)

    def filled_rows(self):
        return [row for row in range(BOARD_ROWS)
                if any(self.cell(column, row) for column in range(BOARD_COLUMNS))]

    def __str__(self):
        return (f"cursor ({self.column},{self.row}) carrying {self.carried}, score {self.score}, "
                f"countdown {self.countdown}/{self.interval}, playing {self.playing}, "
                f"message {self.message}, rows with pairs {self.filled_rows()}")
