"""A private X server, the real game in it, and the hands that play it.

XServer starts Xvfb on a display number of its own choosing; WindowManager
runs a small window manager (evilwm) on it where a test needs one, as for full
screen, which SDL asks of the window manager; Game starts the binary in a
working directory, finds its window, tells where it is, presses keys with
xdotool and asks the window to close the way a window manager does (a
WM_DELETE_WINDOW message, which SDL turns into its quit event);
WindowTestCase is a part of a walk, as a unittest test case.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest


class Skip(Exception):
    """The X server cannot run here: the walk-through is skipped."""


class Failure(AssertionError):
    """The game did not do what a player expects (a failed test)."""


def wait_for(check, timeout, what, interval=0.05):
    """Calls check() until it returns None (done) or timeout seconds pass.

    check returns a text saying what is still wrong; the last one goes into
    the failure.
    """
    deadline = time.monotonic() + timeout
    while True:
        problem = check()
        if problem is None:
            return
        if time.monotonic() >= deadline:
            raise Failure(f"{what}: still not so after {timeout:g} s: {problem}")
        time.sleep(interval)


def end_process(process, timeout=5):
    """Ends a process that may still run: TERM, then KILL after the timeout."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class BackgroundProgram:
    """A program this module started in the background, its stderr kept in a
    temporary file."""

    process = None
    errors = None

    def stop(self):
        if self.process is None:
            return
        end_process(self.process)
        self.errors.close()
        self.process = None


class XServer(BackgroundProgram):
    """Xvfb with a 24-bit screen, on the first free display it finds itself."""

    def __init__(self, width=1280, height=1024):
        self.process = None
        self.errors = None
        self.display = None
        self.size = (width, height)

    def start(self, timeout=15):
        self.errors = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        try:
            try:
                self.process = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                    stderr=self.errors, start_new_session=True)
            except FileNotFoundError as error:
                raise Failure("Xvfb is not installed (scripts/setup.sh installs it)") from error
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    break
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        if not number.strip().isdigit():
            if self.process.poll() is None:
                reason = f"no display number within {timeout:g} s"
                self.stop()
            else:
                reason = self.log()
                self.stop()
            raise Skip(f"Xvfb could not start a display: {reason}")
        self.display = f":{number.strip().decode()}"
        return self.display

    def log(self):
        """The last line Xvfb printed before it ended."""
        self.errors.seek(0)
        text = self.errors.read().decode(errors="replace").strip()
        return text.splitlines()[-1] if text else f"exit status {self.process.returncode}"


class WindowManager(BackgroundProgram):
    """evilwm on the display: it puts a window in full screen when the window
    asks (the EWMH state _NET_WM_STATE_FULLSCREEN) and puts it back after."""

    def __init__(self, display):
        self.display = display
        self.process = None
        self.errors = None

    def start(self, timeout=15):
        self.errors = tempfile.TemporaryFile()
        try:
            # The server's built-in "fixed" font, since no font files may be
            # installed; evilwm needs one for its window titles.
            self.process = subprocess.Popen(["evilwm", "-fn", "fixed"],
                                            env={"DISPLAY": self.display},
                                            stdout=subprocess.DEVNULL, stderr=self.errors,
                                            start_new_session=True)
        except FileNotFoundError as error:
            raise Failure("evilwm is not installed (scripts/setup.sh installs it)") from error

        def running():
            if self.process.poll() is not None:
                raise Failure(f"evilwm ended with status {self.process.returncode}: {self.log()}")
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                    env={"DISPLAY": self.display}, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=20, check=False)
            if result.returncode != 0 or b"window id" not in result.stdout:
                return "no _NET_SUPPORTING_WM_CHECK on the root window yet"
            return None

        wait_for(running, timeout, "the window manager runs")

    def log(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace").strip() or "it printed nothing"


def window_geometry(display, window):
    """(x, y, width, height) of a window on the screen, as xwininfo reports it."""
    result = subprocess.run(["xwininfo", "-id", str(window)], env={"DISPLAY": display},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                            check=False)
    if result.returncode != 0:
        raise Failure(f"xwininfo failed: {result.stderr.decode(errors='replace').strip()}")
    values = {}
    for line in result.stdout.decode().splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    try:
        return tuple(int(values[name]) for name in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    except (KeyError, ValueError) as error:
        raise Failure(f"xwininfo printed no geometry: {result.stdout.decode()!r}") from error


# ---------------------------------------------------------------------------
# Asking a window to close, as a window manager does when its close button is
# pressed: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.


class _ClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
CURRENT_TIME = 0


def ask_window_to_close(display_name, window):
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_Event)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display_name.encode())
    if not connection:
        raise Failure(f"cannot open display {display_name} to close the window")
    try:
        event = _Event()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = CURRENT_TIME
        if xlib.XSendEvent(connection, window, 0, 0, ctypes.byref(event)) == 0:
            raise Failure("the X server refused the close message")
        xlib.XFlush(connection)
    finally:
        xlib.XCloseDisplay(connection)


# ---------------------------------------------------------------------------


class Game:
    """The real binary, run in a working directory that holds data/."""

    def __init__(self, binary, workdir, display, scale, extra_env=None):
        self.binary = binary
        self.workdir = workdir
        self.display = display
        self.scale = scale
        self.extra_env = extra_env or {}
        self.process = None
        self.window = None
        self.output = None

    def start(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("SDL", "DISPLAY", "XAUTHORITY", "WAYLAND"))}
        env.update({
            "DISPLAY": self.display,
            "SDL_AUDIODRIVER": "dummy",
            "SDL_VIDEODRIVER": "x11",
            "SDL12COMPAT_WINDOW_SCALING": str(self.scale),
            "SDL12COMPAT_SCALE_METHOD": "nearest",
        })
        env.update(self.extra_env)
        self.output = tempfile.TemporaryFile()
        self.process = subprocess.Popen([self.binary], cwd=self.workdir, env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.output,
                                        stderr=subprocess.STDOUT, start_new_session=True)

    def printed(self):
        """Everything the game wrote to its standard output and error."""
        self.output.flush()
        self.output.seek(0)
        return self.output.read().decode(errors="replace")

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env={"DISPLAY": self.display},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                                check=False)
        return result.returncode, result.stdout.decode().strip(), result.stderr.decode().strip()

    def find_window(self, timeout=20):
        """Waits for the game's visible window named TALVEN."""
        def found():
            if self.process.poll() is not None:
                raise Failure(f"the game ended with status {self.process.returncode} before its "
                              f"window appeared; it printed: {self.printed()!r}")
            status, out, err = self.xdotool("search", "--onlyvisible", "--pid",
                                            str(self.process.pid), "--name", "^TALVEN$")
            windows = out.split()
            if status != 0 or not windows:
                return f"xdotool search found none ({err or 'no window yet'})"
            self.window = int(windows[-1])
            return None

        wait_for(found, timeout, "the game's window named TALVEN appears")
        return self.window

    def press(self, key):
        """Gives the window the keyboard focus, then presses and releases a key."""
        self.ensure_running()
        status, _, err = self.xdotool("windowfocus", "--sync", str(self.window))
        if status != 0:
            raise Failure(f"xdotool windowfocus failed: {err}")
        status, _, err = self.xdotool("key", key)
        if status != 0:
            raise Failure(f"xdotool key {key} failed: {err}")

    def geometry(self):
        """(x, y, width, height) of the game's window on the screen."""
        self.ensure_running()
        return window_geometry(self.display, self.window)

    def ensure_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the game ended unexpectedly with status {self.process.returncode}; "
                          f"it printed: {self.printed()!r}")

    def ask_to_close(self):
        self.ensure_running()
        ask_window_to_close(self.display, self.window)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired as error:
            raise Failure(f"the game was still running {timeout:g} s after it was told to quit") from error

    def stop(self):
        """Ends the game if it still runs (only this game's own process group)."""
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, 15)
                self.process.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, 9)
                except ProcessLookupError:
                    pass
                self.process.wait()
        if self.output is not None:
            self.output.close()
            self.output = None


def game_paths():
    """The game binary and data/ the walks play: $TALVEN_BINARY and
    $TALVEN_DATA, by default build/talven and data/ of this checkout."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    binary = os.path.abspath(os.environ.get("TALVEN_BINARY", os.path.join(root, "build", "talven")))
    data_dir = os.path.abspath(os.environ.get("TALVEN_DATA", os.path.join(root, "data")))
    return binary, data_dir


class WindowTestCase(unittest.TestCase):
    """One part of a walk: a test case whose class starts a private X server
    (and a window manager, where window_manager is set) once, for all its
    tests; each test gets a scratch working directory holding a data link,
    and self.walk, made by make_walk(binary, data_dir, workdir, display).

    A part is skipped (with the reason) only where Xvfb cannot start a
    display; a missing tool or game binary fails it."""

    display_size = (1280, 1024)
    window_manager = False
    tools = ("xdotool", "xwd")
    make_walk = None

    @classmethod
    def setUpClass(cls):
        # A timeout around the walk ends it with SIGTERM: clean up all the same.
        signal.signal(signal.SIGTERM, _terminated)
        cls.binary, cls.data_dir = game_paths()
        if not os.access(cls.binary, os.X_OK):
            raise Failure(f"no game binary at {cls.binary} (run scripts/build.sh normal)")
        for tool in cls.tools:
            if shutil.which(tool) is None:
                raise Failure(f"{tool} is not installed (scripts/setup.sh installs it)")
        cls.server = XServer(*cls.display_size)
        cls.manager = None
        try:
            cls.display = cls.server.start()
        except Skip as reason:
            raise unittest.SkipTest(str(reason)) from None
        try:
            if cls.window_manager:
                cls.manager = WindowManager(cls.display)
                cls.manager.start()
        except BaseException:
            cls.server.stop()
            raise
        print(f"\nXvfb {cls.server.size[0]}x{cls.server.size[1]} on display {cls.display}"
              f"{' with evilwm' if cls.window_manager else ''}", flush=True)

    @classmethod
    def tearDownClass(cls):
        if cls.manager is not None:
            cls.manager.stop()
        cls.server.stop()

    def setUp(self):
        workdir = tempfile.mkdtemp(prefix=f"talven-{type(self).__name__}-")
        self.addCleanup(shutil.rmtree, workdir, ignore_errors=True)
        os.symlink(self.data_dir, os.path.join(workdir, "data"))
        self.walk = type(self).make_walk(self.binary, self.data_dir, workdir, self.display)
        self.addCleanup(self.walk.stop)


def _terminated(_signal, _frame):
    raise Failure("terminated from outside")
