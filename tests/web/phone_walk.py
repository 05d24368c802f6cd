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
- SaveFormat: the page reads stored bests with the game's check word.
- From a host that breaks files on request (faulty_host): BrokenFile, a file
  cut short or the host's page in its place, ends in Retry, which plays once
  the host is mended, and the offline copy then holds the whole build;
  FirstVisit downloads each file once; HalfDeploy, a deploy seen half-way,
  plays the old build and then, one launch after the deploy ended, the new
  one whole; TwoInstalls, /a/ and /b/ on one site, keep their own caches and
  saves (a folder's first visit starting with the root's saves).
- SmallScreens: phones and windows down to 320x200 with every control in
  view, nothing scrolling or zooming out, the game at least 320x240 CSS px
  on the common phones, the legend behind Help where room is short; one
  custom property sizes the touch controls; axe-core finds nothing.
- QuitOnThePhone: after QUIT the page says the saves are kept, and a tap
  starts the game again.

    python3 -m unittest tests.web.phone_walk [-k Part]

(from the checkout; TALVEN_WEB_SITE picks the built folder, build-web/site by
default; TALVEN_PHONE_SCREENSHOT where the portrait screenshot goes.)
"""

import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_walk import (AUTOSAVE, READ_SAVES_IN, ROOT, SCORE_CHECK_ADDEND, SITE, WRITE_SAVE,  # noqa: E402
                       Failure, PageCase, Walk, axe_violations, moved, record_image)
import faulty_host  # noqa: E402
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

# name -> {address: SHA-256 of the body} of every cache the page sees.
KEPT_FILES = """(async () => {
  const hex = buffer => Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    kept[name] = {};
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      kept[name][new URL(request.url).pathname] = hex(await crypto.subtle.digest('SHA-256', body));
    }
  }
  return kept;
})()"""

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

    def panel_text(self):
        return self.page("document.getElementById('panel').classList.contains('shown') ? "
                         "document.getElementById('panel-text').textContent : null")

    def clear_site(self):
        """The site as a browser that never saw it: no worker, caches, saves
        or files in the browser's own cache."""
        origin = self.url.rstrip("/")
        self.tab.call("Storage.clearDataForOrigin", {"origin": origin, "storageTypes": "all"})
        self.tab.call("Network.clearBrowserCache")

    def worker_state(self):
        """(installing, waiting, active) of this page's registration, or None."""
        return self.page("navigator.serviceWorker.getRegistration().then(r => r ? "
                         "[!!r.installing, !!r.waiting, r.active ? r.active.state : null] : null)")

    def wait_kept(self, what):
        """Waits until the page's worker is active with nothing installing,
        and returns the kept caches: name -> {address: SHA-256}."""
        def settled():
            state = self.worker_state()
            return None if state and state[2] == "activated" and not state[0] and not state[1] \
                else f"the worker is {state}"

        self.wait(settled, what)
        return self.page(KEPT_FILES)

    def close_tab(self):
        self.tab.close()
        self.tabs.remove(self.tab)

    def frames_within(self, seconds):
        """The times of the frames shown in the next seconds."""
        start = self.page("performance.now()")
        time.sleep(seconds)
        return self.page(f"Module.talven.probe.flips.filter(t => t > {start})")


class PhoneCase(PageCase):
    WALK = PhoneWalk

    def walk_at_title(self):
        """The walk, once the page is open at its title menu."""
        self.walk.open_page()
        self.walk.wait_title(0, "the title menu appears")
        return self.walk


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


class SaveFormat(PhoneCase):
    def test_best_score_check_is_the_games(self):
        # The page reads stored bests to keep the higher (talven_web.js).
        self.walk.open_page()
        self.walk.wait_title(0, "the title menu appears")
        self.assertEqual(self.walk.page("Module.talven.SCORE_CHECK_ADDEND"), SCORE_CHECK_ADDEND)
        self.walk.ok("the page's check word for the best score is the game's")


class TouchPlay(PhoneCase):
    def test_taps_alone_play_leave_and_resume(self):
        walk = self.walk_at_title()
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
        walk = self.walk_at_title()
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
        walk = self.walk_at_title()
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


def file_digests(folder):
    digests = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            digests[name] = hashlib.sha256(f.read()).hexdigest()
    return digests


def wasm_with_section(data, name, payload):
    """A WebAssembly module with a custom section added: the same program,
    another file."""
    def leb(number):
        out = bytearray()
        while True:
            byte, number = number & 0x7F, number >> 7
            out.append(byte | (0x80 if number else 0))
            if not number:
                return bytes(out)
    content = leb(len(name)) + name + payload
    return data + b"\0" + leb(len(content)) + content


def make_next_build(folder, into):
    """Another build of the site in into: every program file changed, the
    pages marked, the service worker written for it."""
    shutil.copytree(folder, into, dirs_exist_ok=True)
    with open(os.path.join(into, "index.html"), "a") as f:
        f.write("<!-- the next build -->\n")
    with open(os.path.join(into, "talven.js"), "a") as f:
        f.write("\nwindow.talvenBuild = 'next';\n")
    path = os.path.join(into, "talven.wasm")
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(wasm_with_section(data, b"talven-build", b"next"))
    subprocess.run(["cmake", f"-DSITE={into}", f"-DTEMPLATE={os.path.join(ROOT, 'web', 'sw.js')}",
                    "-P", os.path.join(ROOT, "web", "offline.cmake")], check=True)


class HostCase(SiteCopyCase):
    """A part served by a host that breaks files on request (faulty_host)."""

    MOUNTS = ()

    @classmethod
    def start_server(cls, folder):
        return faulty_host.start(folder, cls.MOUNTS)

    def check_kept(self, kept, site, what):
        """Every kept cache holds whole files of the site's build, all of them."""
        for cache, files in kept.items():
            site = {name: digest for name, digest in site.items() if name != "sw.js"}
            names = {address.rsplit("/", 1)[1] for address in files}
            wrong = [address for address, digest in files.items() if site.get(address.rsplit("/", 1)[1]) != digest]
            if wrong or names != set(site):
                raise Failure(f"{what}: the cache {cache!r} holds {sorted(wrong)} not of the build served, "
                              f"and lacks {sorted(set(site) - names)}")


class BrokenFile(HostCase):
    """A file that arrives cut short or as the host's page: the players'
    Retry panel; once the host is mended, Retry plays and the offline copy
    holds the whole build."""

    def test_retry_heals_after_a_broken_file(self):
        walk = self.walk
        site = file_digests(self.copy)
        for name, fault in (("talven.wasm", "cut"), ("talven.js", "fallback"), ("talven.data", "cut"),
                            ("talven.data", "fallback")):
            with self.subTest(f"{name} {fault}"):
                walk.open_page("about:blank")
                walk.clear_site()
                self.server.faults = {name: fault}
                walk.tab.navigate(self.server.url)
                walk.wait(lambda: None if walk.panel_text() == LOAD_FAILED else f"the page says {walk.panel_text()!r}",
                          f"{name} {fault}: the Retry panel")
                # Time for a worker that keeps what arrived to do so.
                time.sleep(1.5)
                walk.wait(lambda: None if not (walk.worker_state() or [False])[0] else "a worker installs",
                          "no worker installing")
                self.server.faults = {}
                walk.boxes = None
                walk.page("window.talvenReplaced = true")
                walk.tap("Retry")
                walk.wait(lambda: walk.page("window.talvenReplaced ? 'not reloaded' : null"), "Retry reloads")
                walk.wait_title(0, f"Retry once the host sends {name} whole")
                kept = walk.wait_kept("the page is kept for offline play")
                self.check_kept(kept, site, f"{name} {fault}")
                walk.replace_page(walk.tab.reload)
                walk.wait_title(0, "the next launch")
                walk.ok(f"{name} {fault}: {LOAD_FAILED!r}; mended, Retry plays and the kept copy is whole")
                walk.close_tab()


class FirstVisit(HostCase):
    def test_no_file_downloaded_twice(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the first visit")
        kept = walk.wait_kept("the page is kept for offline play")
        self.check_kept(kept, file_digests(self.copy), "the first visit")
        sent = {}
        for _, name, status, size in self.server.answers:
            if status == 200:
                sent.setdefault(name, []).append(size)
        twice = {name: sizes for name, sizes in sent.items() if len(sizes) > 1}
        if twice:
            raise Failure(f"the first visit downloaded these more than once: {twice}")
        walk.figure(f"the first visit: {sum(len(s) for s in sent.values())} downloads, "
                    f"{sum(sum(s) for s in sent.values())} bytes, "
                    f"{sum(1 for a in self.server.answers if a[2] == 304)} answered 304")
        walk.ok("the first visit downloads each file once; the worker keeps them from the browser's cache")
        request = urllib.request.Request(self.server.url, headers={"Accept-Encoding": "gzip"})
        with urllib.request.urlopen(request) as answer:
            page = gzip.decompress(answer.read()) if answer.headers.get("Content-Encoding") == "gzip" else None
        with open(os.path.join(self.copy, "index.html"), "rb") as f:
            if page != f.read():
                raise Failure("the folder's own address is not served as its index.html, gzipped")
        walk.ok("the folder's own address gives index.html, gzipped")


class HalfDeploy(HostCase):
    """Files copied over the old build in their alphabetical order, with a
    launch in between talven.js and talven.wasm: the old build plays on, and
    the whole new build serves at most one launch after the copy ended."""

    def launch(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "a launch")
        build = walk.page("""(async () => {
            const body = await (await fetch('talven.wasm')).arrayBuffer();
            const digest = await crypto.subtle.digest('SHA-256', body);
            return [window.talvenBuild || 'old',
                    Array.from(new Uint8Array(digest), b => b.toString(16).padStart(2, '0')).join('')];
        })()""")
        return build

    def test_half_seen_deploy_heals(self):
        walk = self.walk
        old = file_digests(self.copy)
        walk.launch = self.launch
        self.launch()
        walk.wait_kept("the old build is kept")
        walk.close_tab()
        next_build = tempfile.mkdtemp(prefix="talven-next-")
        try:
            make_next_build(self.copy, next_build)
            new = file_digests(next_build)
            with open(os.path.join(next_build, "sw.js")) as f:
                new_cache = "talven / " + re.search(r"VERSION = '(\w+)'", f.read()).group(1)
            names = sorted(os.listdir(next_build))
            for name in names[:names.index("talven.wasm")]:
                shutil.copy(os.path.join(next_build, name), os.path.join(self.copy, name))
            mark = len(self.server.answers)
            seen = self.launch()
            if seen != ["old", old["talven.wasm"]]:
                raise Failure(f"mid-way through the deploy the page runs {seen}, not the old build")
            walk.wait(lambda: None if any(a[1] == "talven.wasm" for a in self.server.answers[mark:])
                      else "talven.wasm not asked for", "the browser tries the new build")
            walk.wait(lambda: None if not walk.worker_state()[0] else "installing", "the try ends")
            walk.ok("mid-way through the deploy the old build plays on")
            walk.close_tab()
            shutil.copy(os.path.join(next_build, "talven.wasm"), os.path.join(self.copy, "talven.wasm"))
        finally:
            shutil.rmtree(next_build, ignore_errors=True)
        self.launch()
        walk.wait(lambda: None if walk.page("caches.keys()") == [new_cache] else walk.page("caches.keys()"),
                  "the first launch after the deploy keeps the new build alone")
        walk.wait_kept("the new build takes over")
        walk.close_tab()
        seen = self.launch()
        if seen != ["next", new["talven.wasm"]]:
            raise Failure(f"the second launch after the deploy runs {seen[0]} talven.js with talven.wasm "
                          f"{seen[1][:12]} (old {old['talven.wasm'][:12]}, new {new['talven.wasm'][:12]})")
        kept = walk.wait_kept("the new build is kept")
        self.check_kept(kept, new, "after the deploy")
        walk.ok("one launch after the deploy ended, the whole new build plays and is the one kept")
        walk.close_tab()


class TwoInstalls(HostCase):
    """/a/ and /b/ on one site: each keeps its own offline copy and saves;
    a folder's first visit starts with the saves the site's root keeps."""

    MOUNTS = ("/a/", "/b/")

    def test_installs_keep_apart(self):
        walk = self.walk
        root = self.server.url
        walk.open_page(root + "?no-offline")  # the root's worker would take in /a/ and /b/ too
        walk.wait_title(0, "the install at the site's root")
        board = [0] * (ts.BOARD_COLUMNS * ts.BOARD_ROWS)
        board[1] = 0x12
        seed = record_image(0, 0, 1, board, score=40, countdown=ts.START_INTERVAL, interval=ts.START_INTERVAL)
        walk.page(f"{WRITE_SAVE}({json.dumps(AUTOSAVE)}, {json.dumps(list(seed))}, {0o100644})")
        walk.close_tab()
        walk.open_page(root + "a/")
        walk.wait_title(0, "the install at /a/")
        kept_a = walk.wait_kept("/a/ is kept")
        walk.press("R")
        walk.wait_play([("the root's saved game", ts.Record(seed).play())], "RESUME at /a/")
        walk.ok("the first visit at /a/ resumes the game saved at the site's root")
        walk.press("Start")
        walk.wait_title(0, "Start leaves the game at /a/")
        walk.open_page(root + "b/")
        walk.wait_title(0, "the install at /b/")
        kept = walk.wait_kept("/b/ is kept")
        if len(kept) != 2 or len(kept_a) != 1 or not set(kept_a) <= set(kept):
            raise Failure(f"after /b/ was kept the caches are {sorted(kept)} (/a/ had {sorted(kept_a)})")
        saves_b = walk.page(f"{READ_SAVES_IN}({json.dumps(walk.page('Module.talven.databaseName()'))})")
        if bytes(saves_b.get(AUTOSAVE, {}).get("bytes", [])) != seed:
            raise Failure("/b/'s autosave is not the root's: the game left at /a/ reached it")
        walk.ok(f"/a/ and /b/ keep a cache each ({', '.join(sorted(kept))}) and saves of their own")
        self.server.shutdown()
        self.server.server_close()
        walk.tabs.pop(0).close()  # /a/'s tab
        walk.open_page(root + "a/")
        walk.wait_title(0, "/a/ with the host stopped")
        walk.ok("with the host stopped, /a/ still plays from its own copy")


class SmallScreens(PhoneCase):
    """Phones and small windows: the game as large as whole device pixels
    allow beside or below the controls, every control in view, nothing
    scrolls or zooms out; the legend folds behind Help where room is short."""

    CONTROL_NAMES = CONTROLS + ("Full screen",)

    def check_in_view(self, what, least, touch):
        walk = self.walk
        geometry = walk.geometry()
        view = {"left": 0, "top": 0, "right": geometry["width"], "bottom": geometry["height"]}
        scale = walk.page("visualViewport.scale")
        if scale != 1 or geometry["scrollWidth"] > geometry["width"] or geometry["scrollHeight"] > geometry["height"]:
            raise Failure(f"{what}: the page is {geometry['scrollWidth']}x{geometry['scrollHeight']} at zoom "
                          f"{scale} in a {geometry['width']}x{geometry['height']} view")
        screen = geometry["screen"]
        width = screen["right"] - screen["left"]
        if width < least or not (screen["left"] >= 0 and screen["top"] >= 0 and screen["right"] <= view["right"]
                                 and screen["bottom"] <= view["bottom"]):
            raise Failure(f"{what}: the game is {width:.0f} CSS px wide at {screen}, wanted {least} and in view")
        if least and whole_step_problem(geometry):
            raise Failure(f"{what}: {whole_step_problem(geometry)}")
        names = (CONTROLS if touch else ()) + ("Full screen",)
        if geometry["legend"] is None:
            names += ("Help",)
        for name in names:
            box = walk.button_box(name)
            if not (box["left"] >= 0 and box["top"] >= 0 and box["right"] <= view["right"]
                    and box["bottom"] <= view["bottom"]):
                raise Failure(f"{what}: {name} is out of view at {box}")
            if name in CONTROLS and overlaps(box, screen):
                raise Failure(f"{what}: {name} covers the game")
            if name in CONTROLS and least >= ts.SCREEN_WIDTH and min(box["right"] - box["left"],
                                                                  box["bottom"] - box["top"]) < 44:
                raise Failure(f"{what}: {name} is under 44x44 CSS px: {box}")
        return geometry

    def test_small_screens(self):
        walk = self.walk_at_title()
        # (CSS width, height, ratio, touch, the least CSS width of the game)
        for width, height, ratio, touch, least in ((375, 667, 2, True, 320), (667, 375, 2, True, 320),
                                                   (360, 640, 3, True, 320), (640, 360, 3, True, 320),
                                                   (360, 300, 2, True, 80), (915, 200, 2.625, True, 80),
                                                   (320, 200, 1, False, 0), (320, 200, 2, True, 0)):
            what = f"{width}x{height} at ratio {ratio}{' (touch)' if touch else ''}"
            with self.subTest(what):
                walk.emulate(width, height, ratio, mobile=touch)
                walk.replace_page(walk.tab.reload)
                geometry = self.check_in_view(what, least, touch)
                shown = geometry["screen"]["right"] - geometry["screen"]["left"]
                if geometry["legend"] is None:
                    walk.boxes = None
                    if touch:
                        walk.tap("Help")
                    else:
                        walk.tab.click(*walk.centre("Help"))
                    box = walk.page("(() => { const r = document.getElementById('legend').getBoundingClientRect();"
                                    " return [r.width, r.height, r.right <= innerWidth && r.bottom <= innerHeight"
                                    " && r.left >= 0 && r.top >= 0]; })()")
                    if box[0] == 0 or not box[2]:
                        raise Failure(f"{what}: Help shows the legend at {box}")
                    walk.tab.click(5, 5)
                    walk.wait(lambda: None if walk.geometry()["legend"] is None else "the legend stays",
                              "a click hides the legend")
                walk.ok(f"{what}: the game {shown:.0f} CSS px wide, every control in view, nothing scrolls; "
                        f"legend {'behind Help' if geometry['legend'] is None else 'shown'}")

    def test_one_value_sizes_the_controls(self):
        walk = self.walk_at_title()
        walk.emulate(800, 1280, 2)
        walk.replace_page(walk.tab.reload)
        walk.page("document.documentElement.style.setProperty('--pad', '64px'); "
                  "window.dispatchEvent(new Event('resize'))")
        walk.boxes = None
        for name in CONTROLS:
            box = walk.button_box(name)
            size = (box["right"] - box["left"], box["bottom"] - box["top"])
            if abs(size[0] - 64) > 0.5 or abs(size[1] - 64) > 0.5:
                raise Failure(f"with --pad at 64px, {name} is {size[0]:.1f}x{size[1]:.1f} CSS px")
        problem = whole_step_problem(walk.geometry())
        if problem:
            raise Failure(f"with --pad at 64px: {problem}")
        walk.ok("the --pad property alone sizes every touch control (64 CSS px here)")

    def test_axe_finds_no_violation(self):
        walk = self.walk_at_title()
        for width, height, ratio in ((390, 844, 3), (667, 375, 2)):
            walk.emulate(width, height, ratio)
            walk.replace_page(walk.tab.reload)
            walk.wait_title(0, f"the title menu at {width}x{height}")
            if walk.geometry()["legend"] is None:
                walk.boxes = None
                walk.tap("Help")
            violations = axe_violations(walk.tab)
            if violations:
                raise Failure(f"axe-core at {width}x{height}: {violations}")
            walk.ok(f"axe-core finds no violation at {width}x{height}, the legend shown")


class QuitOnThePhone(PhoneCase):
    def test_quit_then_a_tap_plays_again(self):
        walk = self.walk_at_title()
        walk.press("Up")
        walk.wait_title(2, "Up steps the menu to QUIT")
        walk.press("R")
        walk.wait(lambda: None if walk.panel_text() == "TALVEN has ended." else f"the page says {walk.panel_text()!r}",
                  "QUIT ends the game")
        hint = walk.page("document.getElementById('panel').innerText")
        if "kept" not in hint or "tap" not in hint:
            raise Failure(f"after QUIT the page says {hint!r}: not that the saves are kept, nor how to go on")
        box = walk.geometry()["screen"]
        walk.replace_page(lambda: walk.tab.tap(box["left"] + 10, box["top"] + 10))
        walk.wait_title(0, "a tap on the ended game starts it again")
        walk.ok(f"QUIT: the page says {hint!r}, and a tap on it starts the game again")


if __name__ == "__main__":
    unittest.main()
