"""Headless Chromium driven through its DevTools protocol, with nothing but
the standard library: the browser talks over a pair of pipes
(--remote-debugging-pipe), so no port is opened for it at all.

A Browser starts Debian's chromium (the one on PATH) with a profile folder of
its own and opens pages as Tabs. A Tab sends protocol commands, collects the
events it is sent (console messages, exceptions), presses keys and reads the
page's canvas.
"""

import base64
import json
import os
import select
import shutil
import subprocess
import time


class BrowserError(Exception):
    pass


class CannotStart(BrowserError):
    """Chromium is missing or does not start here."""


# Flags for a quiet, private, headless browser: no GPU, no network of its own
# (updates, sync, QUIC), no first-run dialogs.
FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-default-browser-check", "--window-size=1100,900", "--remote-debugging-pipe",
]

# key name -> (DOM key, DOM code, Windows virtual key code, text)
KEYS = {
    "Up": ("ArrowUp", "ArrowUp", 38, ""), "Down": ("ArrowDown", "ArrowDown", 40, ""),
    "Left": ("ArrowLeft", "ArrowLeft", 37, ""), "Right": ("ArrowRight", "ArrowRight", 39, ""),
    "Return": ("Enter", "Enter", 13, "\r"), "Escape": ("Escape", "Escape", 27, ""),
    "BackSpace": ("Backspace", "Backspace", 8, ""), "Tab": ("Tab", "Tab", 9, ""),
    "space": (" ", "Space", 32, " "),
}
for letter in "eijklq":
    KEYS[letter] = (letter, f"Key{letter.upper()}", ord(letter.upper()), letter)


def process_type(pid):
    """The --type= of a Chromium process ("renderer", ...), None for the browser's own."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium's children rewrite their command line as one string.
            arguments = f.read().replace(b"\0", b" ").split()
    except OSError:
        return None
    for argument in arguments:
        if argument.startswith(b"--type="):
            return argument[len(b"--type="):].decode()
    return None


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, profile):
        self.profile = profile
        self.process = None
        self.to_browser = None
        self.from_browser = None
        self.buffer = b""
        self.next_id = 0
        self.events = []  # (session id, method, params) not yet taken by a Tab
        self.stderr_path = os.path.join(profile, "chromium-stderr.txt")

    def start(self, timeout=30):
        executable = find_chromium()
        if executable is None:
            raise CannotStart("no chromium on PATH")
        os.makedirs(self.profile, exist_ok=True)
        command = [executable, *FLAGS, f"--user-data-dir={self.profile}"]
        if os.getuid() == 0:
            command.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        command.append("about:blank")
        # The browser reads commands from its fd 3 and writes to its fd 4.
        commands_read, commands_write = os.pipe()
        replies_read, replies_write = os.pipe()

        def pipes_as_3_and_4():
            os.dup2(commands_read, 3)
            os.dup2(replies_write, 4)

        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr,
                                            pass_fds=(3, 4), preexec_fn=pipes_as_3_and_4)
        os.close(commands_read)
        os.close(replies_write)
        self.to_browser = commands_write
        self.from_browser = replies_read
        try:
            self.call("Browser.getVersion", timeout=timeout)
        except BrowserError as error:
            self.stop()
            said = "" if "printed" in str(error) else f"; it printed: {self.printed()}"
            raise CannotStart(f"chromium did not answer: {error}{said}")

    def printed(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode(errors="replace").strip()[-2000:]
        except OSError:
            return ""

    # -- the protocol

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            try:
                written = os.write(self.to_browser, data)
            except OSError as error:
                raise BrowserError(f"cannot send {method}: {error.strerror}; "
                                   f"chromium printed: {self.printed()}") from error
            data = data[written:]
        return self.next_id

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise BrowserError(f"chromium closed its pipe; it printed: {self.printed()}")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=30):
        """Sends a command and returns its result, keeping the events that
        arrive meanwhile."""
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + timeout
        while True:
            message = self._read_message(deadline)
            if message is None:
                raise BrowserError(f"no answer to {method} within {timeout} s")
            if message.get("id") == wanted:
                if "error" in message:
                    raise BrowserError(f"{method}: {message['error'].get('message')}")
                return message.get("result", {})
            if "method" in message:
                self.events.append((message.get("sessionId"), message["method"],
                                    message.get("params", {})))

    def pump(self, seconds=0.0):
        """Takes in the events that have arrived (waiting up to seconds)."""
        deadline = time.monotonic() + seconds
        while True:
            message = self._read_message(deadline)
            if message is None:
                return
            if "method" in message:
                self.events.append((message.get("sessionId"), message["method"],
                                    message.get("params", {})))

    def family(self):
        """{pid: (parent pid, CPU ticks so far)} of the browser's processes
        that still run, itself among them, from /proc."""
        processes = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            processes[int(entry)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
        family = {self.process.pid}
        grew = True
        while grew:
            grew = False
            for pid, (parent, _) in processes.items():
                if parent in family and pid not in family:
                    family.add(pid)
                    grew = True
        return {pid: processes[pid] for pid in family if pid in processes}

    def cpu_seconds(self, kind=None):
        """CPU time (user and system) used so far by the browser's processes
        that still run, from /proc; with kind, only by those of that type
        ("renderer", "gpu-process", ...)."""
        family = self.family()
        if kind is not None:
            family = {pid: figures for pid, figures in family.items() if process_type(pid) == kind}
        return sum(ticks for _, ticks in family.values()) / os.sysconf("SC_CLK_TCK")

    def open_tab(self, url="about:blank", new_window=False):
        """A new tab; with new_window, in a window of its own, where it stays
        visible beside the others (a tab behind another is hidden)."""
        target = self.call("Target.createTarget", {"url": "about:blank", "newWindow": new_window})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, target, session)
        tab.enable()
        if url != "about:blank":
            tab.navigate(url)
        return tab

    def close(self, timeout=20):
        """Closes the browser as a person would, letting it write its profile;
        True when it ended by itself, False when it had to be stopped."""
        if self.process is None:
            return True
        try:
            self.send("Browser.close")
            self.process.wait(timeout=timeout)
            closed = True
        except (BrowserError, OSError, subprocess.TimeoutExpired):
            closed = False
        self.stop()
        return closed

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None
        for fd in (self.to_browser, self.from_browser):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.to_browser = self.from_browser = None
        self.buffer = b""


class Tab:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.console = []     # (level, text) of every console message and log entry
        self.exceptions = []  # texts of uncaught exceptions

    def call(self, method, params=None, timeout=30):
        result = self.browser.call(method, params, self.session, timeout)
        self._take_events()
        return result

    def _take_events(self):
        rest = []
        for session, method, params in self.browser.events:
            if session != self.session:
                rest.append((session, method, params))
                continue
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(arg.get("value", arg.get("description", "")))
                                for arg in params.get("args", []))
                self.console.append((params.get("type"), text))
            elif method == "Log.entryAdded":
                entry = params.get("entry", {})
                self.console.append((entry.get("level"), f"{entry.get('text')} {entry.get('url', '')}".strip()))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                exception = details.get("exception", {})
                self.exceptions.append(exception.get("description") or details.get("text"))
        self.browser.events = rest

    def pump(self, seconds=0.0):
        self.browser.pump(seconds)
        self._take_events()

    def errors(self):
        """Console errors and uncaught exceptions seen so far."""
        if self.browser.process is not None:
            self.pump()
        return ([text for level, text in self.console if level in ("error", "assert")]
                + [f"uncaught: {text}" for text in self.exceptions])

    def enable(self):
        for domain in ("Page", "Runtime", "Log"):
            self.call(f"{domain}.enable")

    def add_script(self, source):
        """Runs the script in every document of this tab before its own scripts."""
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def reload(self):
        self.call("Page.reload", {"ignoreCache": False})

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression in the page (promises awaited)."""
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError(f"evaluating {expression[:60]!r}: {text}")
        return result.get("result", {}).get("value")

    def press(self, name, repeats=0, repeat_interval=0.1):
        """Presses and releases a key; with repeats, holds it down while the
        keyboard repeats it that many times, repeat_interval seconds apart."""
        key, code, key_code, text = KEYS[name]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code}
        down = dict(common, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        for _ in range(repeats):
            time.sleep(repeat_interval)
            self.call("Input.dispatchKeyEvent", dict(down, autoRepeat=True))
        self.call("Input.dispatchKeyEvent", dict(common, type="keyUp"))

    def key(self, key, code, key_code):
        """Presses and releases the key at the place code, typing key (what
        another keyboard layout puts there)."""
        common = {"key": key, "code": code, "windowsVirtualKeyCode": key_code,
                  "nativeVirtualKeyCode": key_code}
        self.call("Input.dispatchKeyEvent", dict(common, type="keyDown", text=key))
        self.call("Input.dispatchKeyEvent", dict(common, type="keyUp"))

    def tap(self, x, y, hold=0.05):
        """A finger's tap at (x, y) of the page."""
        self.touch("touchStart", [(x, y, 1)])
        time.sleep(hold)
        self.touch("touchEnd", [])

    def touch(self, kind, points):
        """A touch event with the fingers (x, y, id) on the screen after it."""
        self.call("Input.dispatchTouchEvent", {
            "type": kind,
            "touchPoints": [{"x": x, "y": y, "id": finger, "radiusX": 4, "radiusY": 4, "force": 1}
                            for x, y, finger in points]})

    def click(self, x, y):
        """A click of the left mouse button at (x, y) of the page."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1})

    def canvas_rgba(self, element_id="canvas"):
        """(width, height, RGBA bytes) of a canvas of the page."""
        value = self.evaluate(f"""(() => {{
            const canvas = document.getElementById({json.dumps(element_id)});
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            let text = '';
            for (let i = 0; i < pixels.length; i += 0x8000)
              text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
            return [canvas.width, canvas.height, btoa(text)];
        }})()""")
        width, height, data = value
        return width, height, base64.b64decode(data)

    def screenshot(self, path, clip=None):
        """A PNG of the page, or of the clip (x, y, width, height) of it."""
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
        data = self.call("Page.captureScreenshot", params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})


if __name__ == "__main__":
    # Exit status 77 and the reason when Chromium cannot start here, else 0.
    import sys
    import tempfile

    with tempfile.TemporaryDirectory(prefix="talven-chromium-") as folder:
        browser = Browser(folder)
        try:
            browser.start()
        except CannotStart as reason:
            print(f"SKIPPED: Chromium cannot start here: {reason}")
            sys.exit(77)
        browser.close()
