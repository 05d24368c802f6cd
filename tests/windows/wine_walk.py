"""Walks through the Windows build under Wine, as a Windows player would.

Run by scripts/checks/85-windows.sh, which prepares the Wine prefix:
    wine_walk.py WINE ZIP SETUP LINUX_GAME DATA SCRATCH
Wine (wine64 8.0, Debian's) runs the real talven.exe on a private Xvfb, with
SDL's software renderer and no sound device, in its own prefix under SCRATCH.
The parts:
  - unzip, start the game from another folder, start a new game with the
    keyboard, F11 and Alt+Enter into full screen (in whole steps) and back,
    move, close the window: a 64-byte autosave of a game in
    progress in %APPDATA%\\TALVEN and nothing else there;
  - without data/, and with a picture missing: one message box in words,
    then the game's status; a named sound driver that cannot open: the game
    started again silently;
  - resume a game about to end: the game over writes the best;
  - two copies at once, each ending a game and saving: the best of both,
    no scratch file and no lock left;
  - the installer's silent install, the installed game started and closed,
    the silent uninstall, which leaves the saves;
  - the CPU that efficient play takes under Wine beside the Linux build's on
    the same display, over the same stretch of play (a measurement: the
    bound is generous, on CPU time, never on how long anything took).
Prints "ok: ..." lines; exits 1 on a failure, 77 when Xvfb cannot start.
"""

import glob
import os
import shutil
import struct
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import talven_screen as ts  # noqa: E402
import talven_window as tw  # noqa: E402

RECORD_SIZE = 64
CHECK_ADDEND = 0x5A3C96E1  # persistence/save_files.h
WINDOW_SIZE = (960, 720)  # 320x240 at the launcher's scale 3
# A screen the game fills by 4.375: whole steps show it at 4x.
SCREEN_SIZE = (1400, 1050)
SAVE_NAMES = {"autosave.tvn", "hiscore.tvn"}
CPU_SECONDS = 5.0


def ok(text):
    print(f"wine_walk: ok: {text}", flush=True)


def note(text):
    print(f"wine_walk:   {text}", flush=True)


class Wine:
    def __init__(self, wine, display, scratch, data):
        self.pictures = ts.Pictures(data)
        self.focused = None
        self.wine = wine
        self.display = display
        self.prefix = os.path.join(scratch, "prefix")
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("SDL", "TALVEN", "DISPLAY", "WAYLAND", "WINE"))}
        self.env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "DISPLAY": display,
                         "WINEDLLOVERRIDES": "mscoree,mshtml=", "SDL_RENDER_DRIVER": "software"})

    def user_folder(self, *parts):
        users = [path for path in glob.glob(os.path.join(self.prefix, "drive_c", "users", "*"))
                 if os.path.basename(path) != "Public"]
        if len(users) != 1:
            raise tw.Failure(f"the Wine prefix has users {users}, not one")
        return os.path.join(users[0], *parts)

    def saves(self):
        return self.user_folder("AppData", "Roaming", "TALVEN")

    def start(self, program, cwd, *args, extra_env=None):
        log = open(os.path.join(cwd, f"wine-{time.monotonic_ns()}.log"), "w+b")
        process = subprocess.Popen([self.wine, program, *args], cwd=cwd,
                                   env={**self.env, **(extra_env or {})},
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        process.log = log
        return process

    def run(self, program, cwd, *args, timeout=120):
        process = self.start(program, cwd, *args)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired as error:
            stop(process)
            raise tw.Failure(f"{os.path.basename(program)} {' '.join(args)} did not end "
                             f"within {timeout} s") from error

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env={"DISPLAY": self.display},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                                check=False)
        self.xdotool_said = result.stderr.decode().strip()
        return result.returncode, result.stdout.decode().split()

    def game_windows(self):
        """The visible windows named TALVEN of the game's size (a message box
        bears the same name)."""
        _, windows = self.xdotool("search", "--onlyvisible", "--name", "^TALVEN$")
        found = []
        for window in windows:
            try:
                size = tw.window_geometry(self.display, int(window))[2:]
            except tw.Failure:
                continue
            if tuple(size) == WINDOW_SIZE:
                found.append(int(window))
        return set(found)

    def screen(self, window):
        """The game's 320x240 pixels in its 3x window, or None when the
        window cannot be read (gone)."""
        # Without a window manager two copies' windows lie on one another:
        # the one looked at comes on top (and, uncovered, is drawn again).
        self.xdotool("windowraise", str(window))
        try:
            return ts.capture_window(self.display, window, 3)
        except RuntimeError:
            return None

    def new_window(self, process, known=frozenset(), timeout=60):
        """The game's new window, once it shows the title menu: without a
        sound device the first start's window (which shows nothing) goes
        again when the launcher starts the game anew with SDL's silent
        driver."""
        found = []

        def appeared():
            if process.poll() is not None:
                raise tw.Failure(f"the game ended with status {status_text(process.returncode)} "
                                 f"before its window appeared: {printed(process)}")
            fresh = self.game_windows() - set(known)
            problems = []
            for window in fresh:
                screen = self.screen(window)
                problem = "unreadable" if screen is None else ts.menu_mismatch(
                    screen, self.pictures, 0)
                if problem is None:
                    found.append(window)
                    return None
                problems.append(f"window {window}: {problem}")
            return "; ".join(problems) or "no new window named TALVEN of the game's size"

        tw.wait_for(appeared, timeout, "the game's window shows the title menu", interval=0.2)
        return found[0]

    def wait_screen(self, window, check, what, timeout=30):
        def shown():
            screen = self.screen(window)
            return "the window cannot be read" if screen is None else check(screen)

        tw.wait_for(shown, timeout, what, interval=0.1)

    def wait_menu(self, window, selection, what):
        self.wait_screen(window, lambda screen: ts.menu_mismatch(screen, self.pictures, selection),
                         what)

    def switch(self, window, key, full):
        """Presses key and waits for the window to fill the screen with the
        game at the largest whole step (4x), or to be back at 3x."""
        self.press(window, key)

        def switched():
            size = tuple(tw.window_geometry(self.display, window)[2:])
            if not full:
                return None if size == WINDOW_SIZE else f"the window is {size}"
            if size != SCREEN_SIZE:
                return f"the window is {size}, not the screen's {SCREEN_SIZE}"
            self.xdotool("windowraise", str(window))
            try:
                image, scale = ts.read_full_screen_xwd(ts.dump_window(self.display, window))
            except RuntimeError as error:
                return str(error)
            if image is None:
                return scale
            return None if scale == 4 else f"the game is shown at {scale}x"

        tw.wait_for(switched, 30, f"{key} {'into' if full else 'out of'} full screen",
                    interval=0.2)

    def wait_new_game(self, window, what):
        self.wait_screen(window, lambda screen: ts.new_game_seen(screen, self.pictures)[0], what)

    def press(self, window, *keys):
        # Wine makes a window the active one a moment after it got the focus:
        # keys sent at once would still go to the window active before.
        if self.focused != window:
            self.xdotool("windowraise", str(window), "windowfocus", "--sync", str(window))
            time.sleep(0.3)
            self.focused = window
        for key in keys:
            status, _ = self.xdotool("windowraise", str(window), "windowfocus", "--sync",
                                     str(window), "key", key)
            if status != 0:
                raise tw.Failure(f"xdotool could not press {key} in window {window}: "
                                 f"{self.xdotool_said}; the game's windows now: "
                                 f"{sorted(self.game_windows())}")
            time.sleep(0.25)  # a frame or more, for the game's poll

    def close_and_wait(self, process, window, what):
        tw.ask_window_to_close(self.display, window)
        try:
            status = process.wait(timeout=60)
        except subprocess.TimeoutExpired as error:
            stop(process)
            raise tw.Failure(f"{what}: the game still ran 60 s after its window was closed") from error
        if status != 0:
            raise tw.Failure(f"{what}: the game ended with status {status_text(status)}: "
                             f"{printed(process)}")


def status_text(status):
    return f"{status} ({status - 256 if status > 127 else status})"


def printed(process, every=False):
    process.log.flush()
    process.log.seek(0)
    lines = [line for line in process.log.read().decode(errors="replace").splitlines()
             if not line.startswith("ALSA lib")]
    if every:
        return "\n".join(lines)
    return " | ".join(lines[-5:]) or "nothing"


def stop(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, 9)
        except ProcessLookupError:
            pass
        process.wait()


def await_file(path, size, what, timeout=60):
    def there():
        if not os.path.isfile(path):
            return f"no {path}"
        if os.path.getsize(path) != size:
            return f"{path} holds {os.path.getsize(path)} bytes"
        return None

    tw.wait_for(there, timeout, what, interval=0.1)


def best_on_file(path):
    data = open(path, "rb").read()
    score, check = struct.unpack("<iI", data[:8])
    if (score + CHECK_ADDEND) % 2**32 != check:
        raise tw.Failure(f"{path} holds an unbelievable best: {data.hex()}")
    return score


def expect_only_saves(folder, names, what):
    there = set(os.listdir(folder))
    if there != set(names):
        raise tw.Failure(f"{what}: {folder} holds {sorted(there)}, not {sorted(names)}")


# --------------------------------------------------------------------- parts

def unzip_and_play(wine, zip_path, scratch):
    unzipped = os.path.join(scratch, "unzipped")
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(unzipped)
    program = os.path.join(unzipped, "talven", "talven.exe")
    elsewhere = os.path.join(scratch, "elsewhere")
    os.makedirs(elsewhere)
    game = wine.start(program, elsewhere)
    try:
        window = wine.new_window(game)
        ok(f"talven.exe from the zip started from another folder: a {WINDOW_SIZE[0]}x"
           f"{WINDOW_SIZE[1]} window (3x), with no sound device")
        wine.press(window, "Down")
        wine.wait_menu(window, 1, "Down selects the new game")
        wine.press(window, "Return")
        wine.wait_new_game(window, "Return starts a new game")
        ok("the title menu, Down, Return: a new game on the screen, 3x with crisp pixels")
        for key in ("F11", "alt+Return"):
            wine.switch(window, key, full=True)
            wine.switch(window, key, full=False)
            ok(f"{key}: full screen in whole steps (4x, centred, black around) and back to 3x")
        wine.press(window, "Left", "Up", "Right", "Up")
        wine.close_and_wait(game, window, "closing the window mid-game")
    finally:
        stop(game)
    saves = wine.saves()
    autosave = os.path.join(saves, "autosave.tvn")
    await_file(autosave, RECORD_SIZE, "closing the window autosaves")
    record = open(autosave, "rb").read()
    if record[52] != 1:
        raise tw.Failure(f"the autosave holds no game in progress: {record.hex()}")
    expect_only_saves(saves, {"autosave.tvn"}, "after closing the window")
    ok("a new game from the keyboard, moves, the window closed: status 0, a 64-byte autosave of "
       "a game in progress in %APPDATA%\\TALVEN, nothing else there")
    return program


def failed_starts(wine, program, scratch):
    """A start that fails shows one message box in the Linux launcher's
    words (Wine's trace of its message boxes gives the text) and ends with
    the game's status once the player dismisses it."""
    cases = (
        ("no data/ folder", None, 1, "the game's pictures and sounds are missing: there is no "
         "folder "),
        ("a picture missing", "font.bmp", 255, "the game could not start its video or load a "
         "picture from "),
    )
    for what, removed, expected, words in cases:
        folder = os.path.join(scratch, "broken", "nopicture" if removed else "nodata")
        shutil.copytree(os.path.dirname(program), folder)
        if removed is None:
            shutil.rmtree(os.path.join(folder, "data"))
        else:
            os.remove(os.path.join(folder, "data", removed))
        game = wine.start(os.path.join(folder, "talven.exe"), scratch,
                          extra_env={"WINEDEBUG": "-all,+msgbox"})
        try:
            texts = []

            def shown():
                if game.poll() is not None:
                    raise tw.Failure(f"{what}: the game ended with status "
                                     f"{status_text(game.returncode)} without a message box")
                texts[:] = [line.split("MSGBOX_OnInit ", 1)[1] for line in
                            printed(game, every=True).splitlines() if "MSGBOX_OnInit " in line]
                return None if texts else "no message box yet"

            tw.wait_for(shown, 60, f"{what}: a message box", interval=0.2)
            _, windows = wine.xdotool("search", "--onlyvisible", "--name", "^TALVEN$")
            boxes = [int(w) for w in windows
                     if tuple(tw.window_geometry(wine.display, int(w))[2:]) != WINDOW_SIZE]
            if len(boxes) != 1 or len(texts) != 1:
                raise tw.Failure(f"{what}: {len(boxes)} message box windows, texts {texts}")
            if words not in texts[0]:
                raise tw.Failure(f"{what}: the message box says {texts[0]}, not {words!r}...")
            wine.press(boxes[0], "Return")
            status = game.wait(timeout=60)
        finally:
            stop(game)
        if status != expected:
            raise tw.Failure(f"{what}: status {status} after the message box, not {expected}")
        ok(f"{what}: one message box, {texts[0]}, then status {status}")


def named_driver_fails(wine, program, scratch):
    """A sound driver the player named that cannot open (Wine has no device
    for it): the launcher starts the game again with SDL's silent one."""
    game = wine.start(program, scratch, extra_env={"SDL_AUDIODRIVER": "directsound"})
    try:
        window = wine.new_window(game)
        wine.close_and_wait(game, window, "the game started again without sound")
    finally:
        stop(game)
    ok("SDL_AUDIODRIVER=directsound, which cannot open here: the game started again "
       "silently, played and closed with status 0")


def about_to_end(data):
    """The fuzz corpus's game whose next scroll ends it (score 120)."""
    return open(os.path.join(data, "..", "fuzz", "corpus", "autosave", "about-to-end"),
                "rb").read()[:RECORD_SIZE]


def game_over_writes_best(wine, program, data, scratch):
    saves = wine.saves()
    for name in os.listdir(saves):
        os.remove(os.path.join(saves, name))
    ending = about_to_end(data)
    score = struct.unpack_from("<i", ending, 40)[0]
    open(os.path.join(saves, "autosave.tvn"), "wb").write(ending)
    game = wine.start(program, scratch)
    try:
        window = wine.new_window(game)
        wine.press(window, "Return")  # Resume
        await_file(os.path.join(saves, "hiscore.tvn"), 8, "the game over writes the best")
        best = best_on_file(os.path.join(saves, "hiscore.tvn"))
        if best != score:
            raise tw.Failure(f"the best on file is {best}, not the game's {score}")
        wine.close_and_wait(game, window, "closing the window after the game over")
    finally:
        stop(game)
    if open(os.path.join(saves, "autosave.tvn"), "rb").read() != ending:
        raise tw.Failure("a game left after its end rewrote the autosave")
    expect_only_saves(saves, SAVE_NAMES, "after the game over")
    ok(f"a resumed game's game over wrote the best ({best}, its check word matching); "
       "the finished game wrote no autosave")


def two_copies(wine, program, data, scratch):
    """Two copies run at once in one saves folder. A resumes a game of 200
    that ends 20 frames later, B (a moment after) one of 300 that ends at
    once: so B usually writes 300 while A still holds the best it read
    before, and A's 200 then meets a higher best on file. Whatever the order,
    300 must stay, and nothing but the two saves may be left."""
    saves = wine.saves()
    for name in os.listdir(saves):
        os.remove(os.path.join(saves, name))
    games, windows = [], []
    try:
        for _ in range(2):
            game = wine.start(program, scratch)
            games.append(game)
            windows.append(wine.new_window(game, known=windows))
        for window, (score, countdown) in zip(windows, ((200, 20), (300, 1))):
            ending = bytearray(about_to_end(data))
            struct.pack_into("<i", ending, 40, score)
            struct.pack_into("<H", ending, 48, countdown)
            open(os.path.join(saves, "autosave.tvn"), "wb").write(ending)
            wine.press(window, "Return")  # Resume: this copy reads the autosave now
            time.sleep(0.5)
        await_file(os.path.join(saves, "hiscore.tvn"), 8, "the copies' bests")
        time.sleep(3)  # A's 20 frames, with room to spare
        for game, window in zip(games, windows):
            wine.close_and_wait(game, window, "closing one of two copies")
    finally:
        for game in games:
            stop(game)
    best = best_on_file(os.path.join(saves, "hiscore.tvn"))
    if best != 300:
        raise tw.Failure(f"the best on file is {best}, not the higher 300")
    expect_only_saves(saves, SAVE_NAMES, "after two copies at once")
    ok("two copies at once: the higher best (300) kept beside the other copy's 200, "
       "no scratch file or lock left")


def installer(wine, setup, scratch):
    saves = wine.saves()
    before = {name: open(os.path.join(saves, name), "rb").read() for name in os.listdir(saves)}
    status = wine.run(setup, scratch, "/S")
    if status != 0:
        raise tw.Failure(f"talven-setup.exe /S ended with status {status}")
    installed = wine.user_folder("AppData", "Local", "Programs", "TALVEN")
    shortcut = wine.user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                "Programs", "TALVEN.lnk")
    for path in ("talven.exe", "SDL.dll", "SDL2.dll", "SDL_mixer.dll", "uninstall.exe",
                 "data/font.bmp", "data/sfx1.wav", "licenses/TALVEN.txt"):
        if not os.path.isfile(os.path.join(installed, path)):
            raise tw.Failure(f"the installer did not install {path} into {installed}")
    if not os.path.isfile(shortcut):
        raise tw.Failure(f"the installer made no Start-menu entry {shortcut}")
    ok("talven-setup.exe /S installed for the user alone into %LOCALAPPDATA%\\Programs\\TALVEN, "
       "with a Start-menu entry and an uninstaller")
    game = wine.start(os.path.join(installed, "talven.exe"), scratch)
    try:
        window = wine.new_window(game)
        wine.close_and_wait(game, window, "the installed game")
    finally:
        stop(game)
    ok("the installed game started and closed with status 0")
    status = wine.run(os.path.join(installed, "uninstall.exe"), scratch, "/S")
    if status != 0:
        raise tw.Failure(f"uninstall.exe /S ended with status {status}")
    # The uninstaller runs on from a copy of itself in the temporary folder.
    tw.wait_for(lambda: None if not os.path.exists(installed) and not os.path.exists(shortcut)
                else f"{installed} or its shortcut is still there", 60,
                "the silent uninstall removes the game")
    after = {name: open(os.path.join(saves, name), "rb").read() for name in os.listdir(saves)}
    if after != before:
        raise tw.Failure(f"uninstalling changed the saves: {sorted(before)} -> {sorted(after)}")
    ok("uninstall.exe /S removed the game and its Start-menu entry and kept the saves")


# ------------------------------------------------------------------- the CPU

def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def prefix_processes(prefix):
    """Every process of this Wine prefix: the game, its launcher, wineserver
    and Wine's own services."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            environ = open(f"/proc/{entry}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            pids.append(int(entry))
    return pids


def measure_play(wine, start_game, pids_of):
    game, window = start_game()
    try:
        wine.press(window, "Down", "Return")  # a new game, left to run
        wine.wait_new_game(window, "a new game for the measurement")
        pids = pids_of(game)
        begin, begun = cpu_seconds(pids), time.monotonic()
        time.sleep(CPU_SECONDS)
        used, lasted = cpu_seconds(pids) - begin, time.monotonic() - begun
        wine.close_and_wait(game, window, "the measured game")
    finally:
        stop(game)
    return used / lasted


def cpu_of_efficient_play(wine, program, linux_game, data, scratch):
    saves = wine.saves()
    for name in os.listdir(saves):  # both start with no best
        os.remove(os.path.join(saves, name))

    def windows_game():
        game = wine.start(program, scratch)
        return game, wine.new_window(game)

    def linux():
        folder = os.path.join(scratch, "linux")
        os.makedirs(folder, exist_ok=True)
        if not os.path.exists(os.path.join(folder, "data")):
            os.symlink(os.path.abspath(data), os.path.join(folder, "data"))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": wine.display,
               "SDL_AUDIODRIVER": "dummy", "SDL_RENDER_DRIVER": "software",
               "SDL12COMPAT_WINDOW_SCALING": "3", "SDL12COMPAT_SCALE_METHOD": "nearest",
               "TALVEN_PACING": "efficient", "TALVEN_SEED": "random",
               "XCOMPOSEFILE": "/dev/null"}
        log = open(os.path.join(folder, "game.log"), "w+b")
        game = subprocess.Popen([linux_game], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        game.log = log
        return game, wine.new_window(game, known=wine.game_windows())

    under_wine = measure_play(wine, windows_game, lambda game: prefix_processes(wine.prefix))
    on_linux = measure_play(wine, linux, lambda game: [game.pid])
    note(f"efficient play, {CPU_SECONDS:g} s of a new game at 3x on Xvfb with SDL's software "
         f"renderer: {under_wine * 100:.1f} % of a core under Wine (the game, its launcher, "
         f"wineserver and Wine's services), {on_linux * 100:.1f} % for the Linux build")
    # Twice Linux's, with a floor of 5 % of a core for the noise of small numbers
    # on a loaded machine; a pacing that runs flat out takes a whole core.
    bound = max(2 * on_linux, 0.05)
    if under_wine > bound:
        raise tw.Failure(f"efficient play under Wine took {under_wine * 100:.1f} % of a core, "
                         f"above {bound * 100:.1f} % (twice the Linux build's)")
    ok(f"efficient play under Wine within twice the Linux build's CPU "
       f"({under_wine * 100:.1f} % against {on_linux * 100:.1f} % of a core)")


def main():
    wine_path, zip_path, setup, linux_game, data, scratch = sys.argv[1:7]
    server = tw.XServer(*SCREEN_SIZE)
    try:
        display = server.start()
    except tw.Skip as error:
        print(f"wine_walk: SKIPPED: {error}")
        return 77
    try:
        wine = Wine(wine_path, display, scratch, data)
        program = unzip_and_play(wine, zip_path, scratch)
        failed_starts(wine, program, scratch)
        named_driver_fails(wine, program, scratch)
        game_over_writes_best(wine, program, data, scratch)
        two_copies(wine, program, data, scratch)
        installer(wine, setup, scratch)
        cpu_of_efficient_play(wine, program, linux_game, data, scratch)
    except tw.Failure as error:
        print(f"wine_walk: FAIL: {error}", file=sys.stderr)
        return 1
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
