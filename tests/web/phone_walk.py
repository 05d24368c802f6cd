"""Plays TALVEN's web build on an emulated phone, as a new player would: headless
Chromium over the DevTools protocol at 390x844 CSS px and device pixel ratio 3,
a mobile browser's user agent, touch input only. One class per part:

- PhoneLayout: the controls are found by their accessible names, at least
  44x44 CSS px, beside or below the game and never over it; in portrait and
  in landscape nothing scrolls and the game takes whole steps of device
  pixels, at the common ratios too; the page's button table is the handheld's.
- TouchPlay: by taps alone a player starts a game, moves, holds a direction
  while pressing a shoulder with another finger, leaves and resumes the same
  game; sound runs after the first tap.
- HiddenThenDiscarded: a game hidden mid-way is saved at once and stands
  still; its renderer ended (Page.crash), the page opened again resumes it.
- Offline: the page is installable and, with the server stopped, a reload
  plays.
- NewBuild: the launch after a new build has been seen shows it, from a
  cache of its own, and the saves are as they were.
- SteppedClock: a wall clock stepped back or on neither stops nor hurries the
  frames.
- MissingFile: a file that does not arrive shows the players' message and a
  Retry button, which plays once the file is back.

    python3 -m unittest tests.web.phone_walk [-k Part]

(from the checkout; TALVEN_WEB_SITE picks the built folder, build-web/site by
default; TALVEN_PHONE_SCREENSHOT where the portrait screenshot goes.)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_walk import ROOT, SITE, Failure, PageCase, Walk, moved  # noqa: E402
import talven_screen as ts  # noqa: E402

PHONE = (390, 844, 3)
MOBILE_AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 "
                "(KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36")
DIRECTIONS = ("Up", "Down", "Left", "Right")
LEFT_HAND = DIRECTIONS + ("L", "Select")
RIGHT_HAND = ("A", "B", "X", "Y", "R", "Start")
CONTROLS = LEFT_HAND + RIGHT_HAND
# What the walk's key names stand for on the handheld.
BUTTON_OF_KEY = {"Up": "Up", "Down": "Down", "Left": "Left", "Right": "Right", "Return": "R",
                 "space": "L", "Tab": "Select", "BackSpace": "Start"}
LOAD_FAILED = "Could not load the game: check the connection"

GEOMETRY = """(() => {
  const box = element => { const r = element.getBoundingClientRect();
                           return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
  const scroller = document.scrollingElement;
  return { screen: box(document.getElementById('canvas')), ratio: devicePixelRatio,
           width: innerWidth, height: innerHeight,
           scrollWidth: scroller.scrollWidth, scrollHeight: scroller.scrollHeight,
           legend: getComputedStyle(document.getElementById('legend')).display == 'none' ? null
                   : document.getElementById('legend').innerText };
})()"""


def whole_step_problem(geometry):
    """None when the game's screen is a whole step of device pixels and sits
    on whole device pixels, else what is wrong."""
    box, ratio = geometry["screen"], geometry["ratio"]
    width = (box["right"] - box["left"]) * ratio
    height = (box["bottom"] - box["top"]) * ratio
    step = round(width / ts.SCREEN_WIDTH)
    # Layout keeps 1/64 of a CSS pixel and painting snaps to device pixels.
    near = ratio / 64 + 1e-3
    if step < 1 or abs(width - step * ts.SCREEN_WIDTH) > near or abs(height - step * ts.SCREEN_HEIGHT) > near:
        return f"the screen is {width:.3f}x{height:.3f} device pixels, no whole step of 320x240"
    for side in ("left", "top"):
        if abs(box[side] * ratio - round(box[side] * ratio)) > near:
            return f"the screen's {side} edge is at {box[side] * ratio:.3f} device pixels"
    return None


def overlaps(a, b):
    return a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]


class PhoneWalk(Walk):
    """The walk on a phone: the page emulated as on one, and every press a
    tap on the control named for the handheld's button."""

    size = PHONE
    boxes = None

    def open_page(self, url=None):
        self.tab = self.browser.open_tab()
        self.tabs.append(self.tab)
        for domain in ("DOM", "Accessibility"):
            self.tab.call(f"{domain}.enable")
        self.emulate(*self.size)
        self.tab.call("Emulation.setUserAgentOverride", {"userAgent": MOBILE_AGENT, "platform": "Android"})
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_probes.js")) as f:
            self.tab.add_script(f.read())
        self.boxes = None
        self.tab.navigate(url or self.url)

    def emulate(self, width, height, ratio, mobile=True):
        self.tab.call("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})
        landscape = width > height
        self.tab.call("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile,
            "screenWidth": width, "screenHeight": height,
            "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                  "angle": 90 if landscape else 0}})
        self.boxes = None

    def button_box(self, name):
        """The box of the one button whose accessible name is name, as
        assistive technology finds it."""
        root = self.tab.call("DOM.getDocument", {"depth": 0})["root"]["backendNodeId"]
        nodes = self.tab.call("Accessibility.queryAXTree", {
            "backendNodeId": root, "accessibleName": name, "role": "button"})["nodes"]
        nodes = [node for node in nodes if not node.get("ignored")]
        if len(nodes) != 1:
            raise Failure(f"{len(nodes)} buttons are named {name!r}, not one")
        quad = self.tab.call("DOM.getBoxModel", {"backendNodeId": nodes[0]["backendDOMNodeId"]})["model"]["border"]
        xs, ys = quad[0::2], quad[1::2]
        return {"left": min(xs), "top": min(ys), "right": max(xs), "bottom": max(ys)}

    def centre(self, name):
        if self.boxes is None:
            self.boxes = {}
        if name not in self.boxes:
            self.boxes[name] = self.button_box(name)
        box = self.boxes[name]
        return (box["left"] + box["right"]) / 2, (box["top"] + box["bottom"]) / 2

    def tap(self, name):
        self.tab.tap(*self.centre(name))

    def press(self, key, repeats=0):
        self.tap(BUTTON_OF_KEY.get(key, key))

    def geometry(self):
        return self.page(GEOMETRY)

    def sound_states(self):
        return self.page("window.talvenCheck.audioContexts.map(c => c.state)")

    def new_game_by_taps(self):
        self.wait_title(0, "the title menu appears")
        self.press("Down")
        self.wait_title(1, "a tap on Down steps the menu to NEW GAME")
        self.press("R")
        return self.wait_new_game(best=0)

    def set_hidden(self, hidden):
        """The page as a phone hides it when another app comes to the front:
        visibilityState and its event, as the page sees them."""
        state = "hidden" if hidden else "visible"
        self.page(f"""(() => {{
            Object.defineProperty(document, 'visibilityState', {{ configurable: true, get: () => '{state}' }});
            Object.defineProperty(document, 'hidden', {{ configurable: true, get: () => {str(hidden).lower()} }});
            document.dispatchEvent(new Event('visibilitychange'));
        }})()""")

    def frames_within(self, seconds):
        """The times of the frames shown in the next seconds."""
        start = self.page("performance.now()")
        time.sleep(seconds)
        return self.page(f"Module.talven.probe.flips.filter(t => t > {start})")


class PhoneCase(PageCase):
    WALK = PhoneWalk


class PhoneLayout(PhoneCase):
    def setUp(self):
        self.walk.open_page()
        self.walk.wait_title(0, "the title menu appears")

    def check_fit(self, what, scrolls=False):
        """The game on whole device pixels and wholly in view; with scrolls,
        the page may scroll on to the legend below it (a desktop's)."""
        geometry = self.walk.geometry()
        problem = whole_step_problem(geometry)
        if problem:
            raise Failure(f"{what}: {problem}")
        screen = geometry["screen"]
        if screen["left"] < 0 or screen["top"] < 0 or screen["right"] > geometry["width"] \
                or screen["bottom"] > geometry["height"]:
            raise Failure(f"{what}: the game is not wholly in view: {screen}")
        if scrolls:
            return geometry
        if geometry["scrollWidth"] > geometry["width"] or geometry["scrollHeight"] > geometry["height"]:
            raise Failure(f"{what}: the page is {geometry['scrollWidth']}x{geometry['scrollHeight']} "
                          f"in a {geometry['width']}x{geometry['height']} view: it scrolls")
        return geometry

    def test_controls_fit_in_portrait_and_landscape(self):
        walk = self.walk
        width, height, ratio = PHONE
        for orientation, size in (("portrait", (width, height)), ("landscape", (height, width))):
            with self.subTest(orientation):
                walk.emulate(*size, ratio)
                walk.wait(lambda: whole_step_problem(walk.geometry()), f"the page fits in {orientation}")
                geometry = self.check_fit(orientation)
                screen = geometry["screen"]
                view = {"left": 0, "top": 0, "right": geometry["width"], "bottom": geometry["height"]}
                for name in CONTROLS:
                    box = walk.button_box(name)
                    if box["right"] - box["left"] < 44 or box["bottom"] - box["top"] < 44:
                        raise Failure(f"{orientation}: {name} is {box['right'] - box['left']:.0f}x"
                                      f"{box['bottom'] - box['top']:.0f} CSS px, under 44x44")
                    if overlaps(box, screen):
                        raise Failure(f"{orientation}: {name} covers the game")
                    if not (box["left"] >= view["left"] and box["right"] <= view["right"]
                            and box["top"] >= view["top"] and box["bottom"] <= view["bottom"]):
                        raise Failure(f"{orientation}: {name} is off the screen at {box}")
                    if orientation == "portrait" and box["top"] < screen["bottom"]:
                        raise Failure(f"portrait: {name} is not below the game")
                    if orientation == "landscape" and name in LEFT_HAND and box["right"] > screen["left"]:
                        raise Failure(f"landscape: {name} is not left of the game")
                    if orientation == "landscape" and name in RIGHT_HAND and box["left"] < screen["right"]:
                        raise Failure(f"landscape: {name} is not right of the game")
                step = round((screen["right"] - screen["left"]) * ratio / ts.SCREEN_WIDTH)
                walk.ok(f"{orientation}: the twelve controls by name, each 44x44 CSS px or more, "
                        f"{'below' if orientation == 'portrait' else 'beside'} the game at {step}x "
                        f"device pixels, nothing scrolls")
                if orientation == "portrait":
                    legend = geometry["legend"] or ""
                    if "L or R" not in legend or "Backspace" in legend:
                        raise Failure(f"the portrait legend says {legend!r}, not what the controls do")
                    shot = os.environ.get("TALVEN_PHONE_SCREENSHOT",
                                          os.path.join(ROOT, "build-web", "phone.png"))
                    os.makedirs(os.path.dirname(shot), exist_ok=True)
                    walk.tab.screenshot(shot)
                    walk.ok(f"the legend explains the controls; a screenshot is in {shot}")

    def test_whole_device_pixels_at_common_ratios(self):
        walk = self.walk
        # (CSS width, height, ratio, the step the page must take): whole
        # device pixels at every ratio, on desktops (no touch) and phones;
        # 1920x1080 gets 4x, as the legend beside a landscape view counts
        # for nothing.
        for width, height, ratio, step in ((1280, 800, 1, 3), (1536, 864, 1.25, 4), (1280, 720, 1.5, 4),
                                           (412, 915, 2.625, 3), (390, 844, 3, 3), (1920, 1080, 1, 4)):
            with self.subTest(ratio=ratio, size=(width, height)):
                walk.emulate(width, height, ratio, mobile=ratio > 2)
                walk.replace_page(walk.tab.reload)
                what = f"{width}x{height} CSS px at ratio {ratio}"
                walk.wait(lambda: whole_step_problem(walk.geometry()), what)
                geometry = self.check_fit(what, scrolls=ratio < 2)
                seen = round((geometry["screen"]["right"] - geometry["screen"]["left"]) * ratio / ts.SCREEN_WIDTH)
                self.assertEqual(seen, step, what)
                walk.ok(f"{what}: the game at {step}x device pixels, on whole device pixels")

    def test_controls_appear_at_the_first_touch(self):
        # A touch screen that says its pointer is fine (a laptop's, say).
        walk = self.walk
        walk.tab.call("Emulation.setTouchEmulationEnabled", {"enabled": False})
        walk.replace_page(walk.tab.reload)
        walk.wait_title(0, "the page without a coarse pointer")
        shown = "getComputedStyle(document.getElementById('left-pad')).display"
        if walk.page("matchMedia('(pointer: coarse)').matches") or walk.page(shown) != "none":
            raise Failure("the controls show before any touch on a fine pointer")
        box = walk.geometry()["screen"]
        walk.tab.tap((box["left"] + box["right"]) / 2, (box["top"] + box["bottom"]) / 2)
        walk.wait(lambda: None if walk.page(shown) == "grid" else "no controls", "the first touch shows them")
        walk.wait(lambda: whole_step_problem(walk.geometry()), "the page fits again")
        walk.button_box("Start")
        walk.ok("on a fine pointer the controls appear at the first touch, and the page fits around them")

    def test_button_table_is_the_handhelds(self):
        with open(os.path.join(ROOT, "devices", "handheld_button.h")) as f:
            header = {name.title() if len(name) > 1 else name: int(value)
                      for name, value in re.findall(r"BUTTON_(\w+)\s*=\s*(\d+)", f.read())}
        page = self.walk.page("Module.talven.HANDHELD_BUTTONS")
        self.assertEqual(page, header)
        named = self.walk.page("Array.from(document.querySelectorAll('[data-button]'), b => b.dataset.button)")
        self.assertEqual(sorted(named), sorted(CONTROLS))
        self.assertTrue(set(named) <= set(header))
        pad = self.walk.page("Module.talven.STANDARD_TO_HANDHELD")
        self.assertTrue(set(pad) <= set(header.values()) | {-1}, pad)
        self.walk.ok("the page's buttons and its pad table use the handheld's numbers, as the header has them")


class TouchPlay(PhoneCase):
    def test_taps_alone_play_leave_and_resume(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        if walk.sound_states() != ["suspended"]:
            raise Failure(f"before any tap the sound is {walk.sound_states()}")
        play = walk.new_game_by_taps()
        walk.wait(lambda: None if walk.sound_states() == ["running"] else f"sound is {walk.sound_states()}",
                  "sound runs after the first tap")
        walk.ok("sound runs after the first tap")
        for key in ("Right", "Up", "Left"):
            play, _ = walk.step(play, key)
        # One finger holds Right while another presses R: the move and the
        # leave both count.
        after_right, _ = moved(play, "Right")
        right, shoulder = walk.centre("Right"), walk.centre("R")
        walk.tab.touch("touchStart", [(*right, 1)])
        time.sleep(0.15)
        walk.tab.touch("touchStart", [(*right, 1), (*shoulder, 2)])
        time.sleep(0.1)
        walk.tab.touch("touchEnd", [(*right, 1)])
        time.sleep(0.1)
        walk.tab.touch("touchEnd", [])
        walk.wait_title(0, "R pressed while Right is held leaves the game")
        record, _ = walk.wait_autosave(None, "leaving writes autosave.tvn")
        walk.check_saved(record, after_right, "the game left with two fingers")
        walk.press("R")
        walk.wait_play([("the saved game", record.play())], "a tap on R resumes it")
        walk.ok("a tap on R (RESUME) shows the same game")
        walk.check_console()


    def test_a_tap_on_the_game_starts_the_sound(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        box = walk.geometry()["screen"]
        walk.tab.tap((box["left"] + box["right"]) / 2, (box["top"] + box["bottom"]) / 2)
        walk.wait(lambda: None if walk.sound_states() == ["running"] else f"sound is {walk.sound_states()}",
                  "a tap on the game starts the sound")
        walk.wait_title(0, "a tap on the game presses nothing")
        walk.ok("a tap on the game itself starts the sound and presses no button")
        walk.tab.close()
        walk.tabs.remove(walk.tab)


class HiddenThenDiscarded(PhoneCase):
    def test_hidden_game_survives_its_renderer(self):
        walk = self.walk
        walk.open_page()
        play = walk.new_game_by_taps()
        play, _ = walk.step(play, "Right")
        walk.set_hidden(True)
        record, _ = walk.wait_autosave(None, "hiding the page saves the game at once")
        walk.check_saved(record, play, "autosave.tvn once hidden")
        walk.wait(lambda: None if walk.page("Module.talven.state.commitsPending") == 0 else "committing",
                  "the save is committed")
        hidden = walk.frames_within(0.8)
        if len(hidden) > 2:
            raise Failure(f"{len(hidden)} frames while hidden: the game went on")
        if not walk.page("Module.talven.state.running"):
            raise Failure("hiding the page ended the program")
        walk.ok(f"while hidden the game stands still ({len(hidden)} frames in 0.8 s) and the program runs")
        # The system ends the hidden page's renderer.
        walk.browser.send("Page.crash", session=walk.tab.session)
        walk.browser.pump(1)
        walk.tab.close()
        walk.tabs.remove(walk.tab)
        walk.open_page()
        walk.wait_title(0, "the page opened again")
        walk.press("R")
        walk.wait_play([("the game left", record.play())], "RESUME after the renderer ended")
        walk.ok("the page opened again resumes the game as it was hidden")
        walk.check_console()

    def test_leaving_a_hidden_page_ends_the_game_saved(self):
        # A closed tab is first hidden, then left: the game, standing still,
        # must still run to its end at once, saving on the way.
        walk = self.walk
        walk.open_page()
        play = walk.new_game_by_taps()
        play, _ = walk.step(play, "Right")
        walk.set_hidden(True)
        walk.wait_autosave(None, "hiding the page saves the game")
        walk.page("window.dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }))")
        walk.wait(lambda: None if walk.page("Module.talven.state.exitStatus") == 0 else "the program runs",
                  "leaving the hidden page ends the program")
        walk.wait(lambda: None if walk.page("Module.talven.state.commitsPending") == 0 else "committing",
                  "the saves are committed")
        record, _ = walk.wait_autosave(None, "autosave.tvn")
        walk.check_saved(record, play, "autosave.tvn after leaving the hidden page")

    def test_shown_again_the_game_goes_on(self):
        walk = self.walk
        walk.open_page()
        walk.new_game_by_taps()
        walk.set_hidden(True)
        walk.wait_autosave(None, "hiding the page saves the game")
        walk.set_hidden(False)
        shown = walk.frames_within(1.0)
        if len(shown) < 3:
            raise Failure(f"only {len(shown)} frames in the second after the page was shown again")
        walk.ok(f"shown again, the game goes on: {len(shown)} frames in a second")


class Offline(PhoneCase):
    def test_installable_and_plays_without_the_server(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        walk.page("navigator.serviceWorker.ready.then(() => true)")
        errors = walk.tab.call("Page.getInstallabilityErrors")["installabilityErrors"]
        self.assertEqual(errors, [])
        walk.ok("Page.getInstallabilityErrors: none")
        self.server.shutdown()
        self.server.server_close()
        walk.replace_page(walk.tab.reload)
        walk.new_game_by_taps()
        walk.ok("with the server stopped, a reload plays from the service worker's cache")
        walk.check_console()


class SteppedClock(PhoneCase):
    def test_frames_keep_their_pace(self):
        walk = self.walk
        walk.open_page()
        walk.new_game_by_taps()
        walk.page("window.realDateNow = Date.now.bind(Date)")
        for step in (-10000, 10000):
            with self.subTest(step=step):
                walk.page(f"Date.now = () => window.realDateNow() + ({step})")
                flips = walk.frames_within(1.5)
                periods = [b - a for a, b in zip(flips, flips[1:])]
                # A stepped clock froze the game for seconds, or would hurry
                # it through frames to catch up; a loaded machine only slows
                # frames down a little.
                if len(periods) < 5 or max(periods) > 1000:
                    raise Failure(f"Date.now stepped by {step} ms: {len(flips)} frames in 1.5 s, "
                                  f"the longest gap {max(periods, default=0):.0f} ms: the game stalls")
                if min(periods) < 20:
                    raise Failure(f"Date.now stepped by {step} ms: frames {min(periods):.0f} ms apart: "
                                  f"the game hurries")
                walk.ok(f"Date.now stepped by {step / 1000:+.0f} s: {len(flips)} frames in 1.5 s, "
                        f"{min(periods):.0f} to {max(periods):.0f} ms apart")


class SiteCopyCase(PhoneCase):
    """A part served from a copy of the site, which it may change."""

    @classmethod
    def site_folder(cls):
        cls.copy = tempfile.mkdtemp(prefix="talven-site-")
        shutil.copytree(SITE, cls.copy, dirs_exist_ok=True)
        return cls.copy

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.copy, ignore_errors=True)


class NewBuild(SiteCopyCase):
    def test_next_launch_takes_a_new_build_and_keeps_the_saves(self):
        walk = self.walk
        walk.open_page()
        walk.new_game_by_taps()
        walk.press("Start")
        walk.wait_title(0, "Start leaves the game")
        record, _ = walk.wait_autosave(None, "leaving writes autosave.tvn")
        walk.page("navigator.serviceWorker.ready.then(() => true)")
        old = walk.page("caches.keys()")
        # A new build: one file changed, the service worker written again.
        with open(os.path.join(self.copy, "index.html"), "a") as f:
            f.write("<!-- the next build -->\n")
        subprocess.run(["cmake", f"-DSITE={self.copy}", f"-DTEMPLATE={os.path.join(ROOT, 'web', 'sw.js')}",
                        "-P", os.path.join(ROOT, "web", "offline.cmake")], check=True)
        walk.replace_page(walk.tab.reload)  # the browser finds the new worker meanwhile

        def installed():
            names = walk.page("caches.keys()")
            return None if len(set(names) - set(old)) == 1 else f"the caches are {names}"

        walk.wait(installed, "the new build is installed beside the old")
        walk.tab.close()
        walk.tabs.remove(walk.tab)

        def next_launch():
            walk.open_page()
            walk.wait_title(0, "the next launch")
            if "the next build" in walk.page("new XMLSerializer().serializeToString(document)"):
                return None
            walk.tab.close()
            walk.tabs.remove(walk.tab)
            return "the next launch still shows the old build"

        walk.wait(next_launch, "the next launch takes the new build")
        names = walk.page("caches.keys()")
        if len(names) != 1 or names[0] in old:
            raise Failure(f"after the update the caches are {names} (before: {old})")
        walk.ok(f"the next launch shows the new build, kept in {names[0]} alone")
        walk.press("R")
        walk.wait_play([("the saved game", record.play())], "RESUME after the update")
        walk.ok("the saves outlive the update: RESUME shows the game left before it")


class MissingFile(SiteCopyCase):
    def test_retry_message_for_each_missing_file(self):
        walk = self.walk
        for name in ("talven.data", "talven.wasm", "talven.js"):
            with self.subTest(name):
                path = os.path.join(self.copy, name)
                kept = path + ".kept"
                os.rename(path, kept)
                # A page of its own each time, no service worker in the way.
                walk.open_page(self.server.url + "?no-offline")

                def says():
                    text = walk.page("document.getElementById('panel').classList.contains('shown') ? "
                                     "document.getElementById('panel-text').textContent : null")
                    return None if text == LOAD_FAILED else f"the page says {text!r}"

                walk.wait(says, f"{name} missing")
                walk.button_box("Retry")
                os.rename(kept, path)
                walk.boxes = None
                x, y = walk.centre("Retry")
                walk.page("window.talvenReplaced = true")
                walk.tab.tap(x, y)
                walk.wait(lambda: walk.page("window.talvenReplaced ? 'not reloaded' : null"), "Retry reloads")
                walk.wait_title(0, f"Retry with {name} back")
                walk.ok(f"{name} missing: {LOAD_FAILED!r} and a Retry button, which plays once it is back")
                walk.tab.close()
                walk.tabs.remove(walk.tab)


if __name__ == "__main__":
    unittest.main()
