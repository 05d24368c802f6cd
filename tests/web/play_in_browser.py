"""Plays TALVEN's web build in headless Chromium, as a person would at a
desktop: keys and a game pad through the DevTools protocol, the canvas read
back and compared with the game's own pictures in data/. One class per part:

- TitleAndMenu: the title screen equals the splash and option pictures pixel
  for pixel at a whole scale; sound waits for the first key; keys (by their
  place, as on an AZERTY keyboard too), a game pad that the browser reveals
  late and its left stick step the menu.
- RulesAndSaves: a new game; moves change the board as the rules say (a
  refused step, a take), one effect never overlaps itself; Tab leaves the
  game and the autosave in IndexedDB holds it; RESUME brings it back; a
  reload mid-game saves the game and the next visit resumes it.
- GameOverAndPacing: a saved game on the brink ends in the dissolve with
  black squares, a new best score and its file in IndexedDB; then a new game
  left alone gives the pacing figures (and the screenshot).
- Quitting: QUIT and Escape on the title menu end the program; the page says
  so, that the saves are kept, and plays again at its button or any key.
- BrowserRestart: after a restart of the browser the best score is still
  there; closing the tab mid-game saves the game too.
- TwoTabs: a game under way in one window takes the higher best another
  window stored meanwhile, and a lower score ending later leaves it stored.
- SavesThatFail: the site's data cleared mid-game, a full quota and save
  entries of the wrong kind neither stop the game nor lose the next save; a
  full quota is said.
- Accessibility: axe-core finds no violation, at the title or after the end.
The console shows no error in any part.

It also prints the page's figures ("figure: ..."): time to first frame (cold
and warm), play frame pacing and what the title menu at rest costs. They are
measured, not judged.

    python3 -m unittest tests.web.play_in_browser [-k Part]

(from the checkout; TALVEN_WEB_SITE picks the built folder, build-web/site by
default; TALVEN_WEB_SCREENSHOT where the screenshot goes).
"""

import json
import os
import re
import statistics
import struct
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_walk import (AUTOSAVE, HISCORE, SCORE_CHECK_ADDEND, WRITE_SAVE, Failure,  # noqa: E402
                       PageCase, Walk, axe_violations, copy_play, record_image)
import chromium  # noqa: E402
import game_numbers as gn  # noqa: E402
import talven_screen as ts  # noqa: E402

# The standard layout's d-pad and face buttons, by the layout's numbers.
PAD_SOUTH, PAD_NORTH, PAD_UP, PAD_DOWN = 0, 3, 12, 13


class DesktopWalk(Walk):
    def title_and_menu(self):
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

        # The menu at rest (once it has gone still and its sound rests): how
        # much of the time the page is busy.
        self.wait(lambda: None if self.page("Module.talven.soundResting") else "the sound runs",
                  "the sound rests after its last effect")
        time.sleep(0.5)
        probe = ("[performance.now(), Module.talven.probe.sleptMs, Module.talven.probe.flipCount, "
                 "Module.talven.probe.framesDrawn]")
        cpu_before = self.browser.cpu_seconds(), self.browser.cpu_seconds("renderer")
        before = self.page(probe)
        time.sleep(self.menu_seconds)
        after = self.page(probe)
        cpu = self.browser.cpu_seconds() - cpu_before[0], self.browser.cpu_seconds("renderer") - cpu_before[1]
        span = after[0] - before[0]
        busy = 1 - (after[1] - before[1]) / span
        self.figure(f"title menu at rest ({span / 1000:.0f} s): the game awake {100 * busy:.1f}% of the time, "
                    f"{1000 * (after[2] - before[2]) / span:.1f} passes and {1000 * (after[3] - before[3]) / span:.1f} "
                    f"frames drawn a second; the renderer used {100 * cpu[1] / (span / 1000):.1f}% of a core, "
                    f"all of Chromium's processes {100 * cpu[0] / (span / 1000):.1f}%")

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
            text = ts.text_mismatch(screen, self.pictures, gn.STATUS_TEXT_X, gn.STATUS_TEXT_Y,
                                    gn.STATUS_NEW_BEST_TEXT % 120)
            if text:
                return text
            black = ts.black_below_status(screen)
            pieces = ts.game_over_pieces(screen, self.pictures)
            if black < area // 2 or pieces < game_over_area // 2:
                return (f"{black} black pixels (the background has {background_black}), "
                        f"{pieces} of {game_over_area} game-over pixels")
            return None

        self.wait(dissolving, "the game on the brink ends")
        self.ok(f"the game ends: {gn.STATUS_NEW_BEST_TEXT % 120}, black squares over most of the screen, "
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
        cpu_before = self.browser.cpu_seconds(), self.browser.cpu_seconds("renderer")
        time.sleep(self.pacing_seconds)
        cpu = self.browser.cpu_seconds() - cpu_before[0], self.browser.cpu_seconds("renderer") - cpu_before[1]
        span = (self.page("performance.now()") - start) / 1000
        flips = self.page(f"Module.talven.probe.flips.filter(t => t > {start} + 200)")
        periods = [b - a for a, b in zip(flips, flips[1:])]
        if len(periods) < 10:
            raise Failure(f"only {len(flips)} play frames in {self.pacing_seconds} s")
        pacing = self.page("Module.ENV.TALVEN_PACING")
        over = sum(1 for period in periods if period > 62)
        self.figure(f"play ({span:.0f} s): the renderer used {100 * cpu[1] / span:.1f}% of a core, "
                    f"all of Chromium's processes {100 * cpu[0] / span:.1f}%")
        self.figure(f"play frames (TALVEN_PACING={pacing}): mean {statistics.mean(periods):.2f} ms, "
                    f"longest {max(periods):.2f} ms ({over} over 62 ms), shortest {min(periods):.2f} ms "
                    f"over {len(periods)} frames")
        self.press("Escape")
        self.wait_title(0, "Escape leaves the game")
        hiscore = bytes(self.saves()[HISCORE]["bytes"])
        self.best = struct.unpack("<I", hiscore[:4])[0]  # the game may have beaten 120 meanwhile

    def quit(self):
        self.walk_menu([("Up", -1)], 0)
        self.press("Return")
        self.wait_ended("QUIT on the title menu")
        self.replace_page(lambda: self.page("document.getElementById('again').click()"))
        self.wait_title(0, "Play again starts the game again")
        self.press("Escape")
        self.wait_ended("Escape on the title menu")
        self.replace_page(lambda: self.press("Down"))
        self.wait_title(0, "any key on the ended game starts it again")
        self.ok("once the game has ended, any key starts it again")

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


    def left_stick(self):
        """The stick steps the menu once per push past its threshold, and
        neither holding it nor letting it come back steps again."""
        selection = 0
        for axis, value, step, what in ((0, 0.9, 1, "pushed right"), (0, 0.95, 0, "held right"),
                                        (0, 0.4, 0, "eased off, still past the release point"),
                                        (0, 0.0, 0, "back in the middle"),
                                        (0, 0.8, 1, "pushed right again"), (0, 0.0, 0, "back"),
                                        (1, -0.9, -1, "pushed up"), (1, 0.0, 0, "back"),
                                        (0, -0.7, -1, "pushed left"), (0, 0.0, 0, "back")):
            self.page(f"window.talvenCheck.pad.axis({axis}, {value})")
            selection = (selection + step) % 3
            if step == 0:
                self.page("new Promise(resolve => setTimeout(resolve, 250))")
            self.wait_title(selection, f"the left stick {what}")
        self.ok("the left stick steps the menu as the d-pad: one step per push, none on the way back")

    def keys_by_place(self):
        """Keys count by their place on the keyboard: on an AZERTY keyboard
        the key where QWERTY has Q types 'a' and chooses, the one typing 'q'
        (where QWERTY has A) does nothing."""
        self.walk_menu([("Down", 1)], 0)
        self.tab.key("q", "KeyA", 81)
        self.page("new Promise(resolve => setTimeout(resolve, 300))")
        self.wait_title(1, "'q' typed at QWERTY's A changes nothing")
        self.tab.key("a", "KeyQ", 65)
        self.wait_new_game(best=0)
        self.ok("'a' typed where QWERTY has Q chooses NEW GAME, as Q does")
        self.press("Escape")
        self.wait_title(0, "Escape leaves the game")


class TitleAndMenu(PageCase):
    WALK = DesktopWalk

    def test_title_menu_keys_and_pads(self):
        self.walk.title_and_menu()
        self.check_licence_link()
        self.walk.left_stick()
        self.walk.keys_by_place()
        self.walk.check_console()

    def check_licence_link(self):
        link = self.walk.tab.evaluate(
            "(async () => { const a = document.querySelector('#legend a[href=\"LICENSE.txt\"]');"
            " if (!a) return null; const answer = await fetch(a.href);"
            " return [answer.headers.get('content-type'), await answer.text()]; })()")
        self.assertIsNotNone(link, "the legend has no link to the licence")
        self.assertTrue(link[0].startswith("text/plain"), f"the licence is served as {link[0]}")
        self.assertIn("MIT License", link[1])


class SoundWithAPad(PageCase):
    """A pad's button is no gesture that lets sound start: the page says
    that sound waits, and the first key starts it."""

    WALK = DesktopWalk

    def test_the_page_says_sound_waits(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        walk.page(f"window.talvenCheck.pad.press({PAD_DOWN})")
        walk.wait_title(1, "a pad's d-pad down before any key")
        walk.page(f"window.talvenCheck.pad.release({PAD_DOWN})")
        states = walk.page("window.talvenCheck.audioContexts.map(c => c.state)")
        said = walk.page("document.getElementById('status').textContent")
        if states != ["suspended"] or "Sound starts at your first tap, click or key" not in said:
            raise Failure(f"after a pad's press alone the sound is {states} and the page says {said!r}")
        walk.ok(f"after a pad's press alone the page says {said!r}")
        walk.press("Up")
        walk.wait_title(0, "a key steps the menu back")
        walk.wait(lambda: None if walk.page("window.talvenCheck.audioContexts[0].state") == "running"
                  else "sound still waits", "the first key starts the sound")
        said = walk.page("document.getElementById('status').textContent")
        if "Sound" in said:
            raise Failure(f"with sound running the page still says {said!r}")
        walk.ok("the first key starts the sound and the page stops saying it waits")
        walk.check_console()


class SlowNetwork(PageCase):
    """A figure, not a check: the first frame over an emulated slow 4G link
    (DevTools' preset: 562.5 ms latency, 1.44 Mbit/s down)."""

    WALK = DesktopWalk

    def test_first_frame_over_slow_4g(self):
        walk = self.walk
        walk.tab = walk.browser.open_tab()
        walk.tabs.append(walk.tab)
        walk.tab.call("Network.enable")
        walk.tab.call("Network.emulateNetworkConditions", {
            "offline": False, "latency": 562.5, "downloadThroughput": 180000, "uploadThroughput": 84375})
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page_probes.js")) as f:
            walk.tab.add_script(f.read())
        walk.tab.navigate(walk.url)
        found = {}

        def shown():
            found["ms"] = walk.page("Module.talven && Module.talven.probe ? Module.talven.probe.firstFlipMs : null")
            return None if found["ms"] is not None else "no frame yet"

        walk.wait(shown, "the first frame over slow 4G")
        walk.figure(f"first frame over slow 4G (gzip): {found['ms']:.0f} ms after navigation began")


class RulesAndSaves(PageCase):
    WALK = DesktopWalk

    def test_moves_by_the_rules_and_saves_on_leaving(self):
        walk = self.walk
        walk.open_page()
        cold = walk.first_frame_ms()
        walk.wait_title(0, "the title menu appears")
        walk.figure(f"first frame, cold (fresh profile): {cold:.0f} ms after navigation began")
        play = walk.new_game_and_rules()
        record = walk.leave_and_resume(play)
        walk.reload_mid_game(record)
        walk.check_console()


def saved_entry(walk):
    """A new game left at once: its autosave's entry in IndexedDB."""
    walk.walk_menu([("Down", 1)], 0)
    walk.press("Return")
    walk.wait_new_game(best=0)
    walk.press("Tab")
    walk.wait_title(0, "Tab leaves the game")
    _, entry = walk.wait_autosave(None, "Tab writes autosave.tvn")
    return entry


class GameOverAndPacing(PageCase):
    WALK = DesktopWalk
    screenshot = os.environ.get("TALVEN_WEB_SCREENSHOT")

    def test_game_over_then_pacing(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        walk.game_over(saved_entry(walk))
        walk.pacing()
        walk.check_console()


class Quitting(PageCase):
    WALK = DesktopWalk

    def test_quit_and_escape_end_the_program(self):
        self.walk.open_page()
        self.walk.wait_title(0, "the title menu appears")
        self.walk.quit()
        self.walk.check_console()


class BrowserRestart(PageCase):
    WALK = DesktopWalk

    def test_saves_outlive_the_browser(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        entry = saved_entry(walk)
        walk.best = 120
        best = struct.pack("<II", walk.best, walk.best + SCORE_CHECK_ADDEND)
        walk.page(f"{WRITE_SAVE}({json.dumps(HISCORE)}, {json.dumps(list(best))}, {entry['mode']})")
        walk.after_restart()
        walk.check_console()


def brink_record(score, countdown):
    """A game that ends when the board next moves: carrying element 0 on the
    bottom left with a pair of 1 and 2 above, countdown frames to go."""
    board = [0] * (ts.BOARD_COLUMNS * ts.BOARD_ROWS)
    board[1] = 0x12
    return record_image(0, 0, 0, board, score=score, countdown=countdown, interval=ts.START_INTERVAL)


def best_in(saves):
    """The best score in hiscore.tvn as IndexedDB holds it, None when none."""
    data = bytes(saves.get(HISCORE, {}).get("bytes", []))
    if len(data) != 8:
        return None
    score, check = struct.unpack("<II", data)
    return score if (score + SCORE_CHECK_ADDEND) & 0xFFFFFFFF == check else None


class TwoTabs(PageCase):
    """Two windows of the site: B's game of 30 under way while A's game ends
    with 500: B's game takes 500 as its best, and the stored best stays 500
    when B's game ends later."""

    WALK = DesktopWalk

    def test_a_lower_best_never_replaces_a_higher(self):
        walk = self.walk
        walk.open_page(new_window=True)
        walk.wait_title(0, "window A")
        mode = saved_entry(walk)["mode"]
        tab_a = walk.tab
        walk.page(f"{WRITE_SAVE}({json.dumps(AUTOSAVE)}, {json.dumps(list(brink_record(30, ts.START_INTERVAL)))}, "
                  f"{mode})")
        walk.open_page(new_window=True)
        walk.wait_title(0, "window B, with a game of 30 to resume")
        tab_b = walk.tab
        walk.page(f"{WRITE_SAVE}({json.dumps(AUTOSAVE)}, {json.dumps(list(brink_record(500, 1)))}, {mode})")
        walk.tab = tab_a
        walk.replace_page(tab_a.reload)
        walk.wait_title(0, "window A reloaded, with a game of 500 to resume")
        walk.tab = tab_b
        walk.press("Return")  # B resumes 30, which ends some seconds later
        walk.tab = tab_a
        walk.press("Return")  # A resumes 500, which ends at once
        walk.wait(lambda: None if best_in(walk.saves()) == 500 else f"the best stored is {best_in(walk.saves())}",
                  "window A's game ends with a best of 500")
        walk.ok("window A's game ended: 500 stored")
        walk.tab = tab_b
        walk.wait(lambda: ts.status_mismatch(walk.screen(), walk.pictures, ts.score_texts(30, 500)),
                  "window B's game follows the best")
        walk.ok("window B's game under way shows BEST : 500")

        def b_ended():
            return None if ts.status_mismatch(walk.screen(), walk.pictures, ts.score_texts(30, 500)) else "B plays on"

        walk.wait(b_ended, "window B's game of 30 ends")
        walk.wait(lambda: None if walk.page("Module.talven.state.commitsPending") == 0 else "committing",
                  "window B's saves are committed")
        if best_in(walk.saves()) != 500:
            raise Failure(f"after window B's game of 30 the stored best is {best_in(walk.saves())}")
        walk.ok("window B's game of 30 ended later: the stored best is still 500")
        walk.press("Escape")
        walk.wait_title(0, "Escape leaves B's finished game")
        walk.walk_menu([("Down", 1)], 0)
        walk.press("Return")
        walk.wait_new_game(best=500)
        walk.ok("B's next game shows BEST : 500")
        # B leaves its game, then A leaves one: B's RESUME resumes A's, the last left.
        walk.press("Tab")
        walk.wait_title(0, "Tab leaves B's game")
        walk.tab = tab_a
        walk.press("Escape")
        walk.wait_title(0, "Escape leaves A's finished game")
        walk.walk_menu([("Down", 1)], 0)
        walk.press("Return")
        play = walk.wait_new_game(best=500)
        play, _ = walk.step(play, "Right")
        walk.press("Tab")
        walk.wait_title(0, "Tab leaves A's game")
        walk.wait(lambda: None if walk.page("Module.talven.state.commitsPending") == 0 else "committing",
                  "window A's save is committed")
        record, _ = walk.wait_autosave(None, "window A's save")
        walk.check_saved(record, play, "the game A left last")
        walk.tab = tab_b
        walk.press("Return")
        walk.wait_play([("the game A left", record.play())], "RESUME in window B")
        walk.ok("RESUME in window B resumes the game window A left after B's")
        walk.check_console()


# A save entry as no game wrote it, at autosave.tvn: what the page must take
# as no save at all, and replace at the next save.
WRONG_ENTRIES = {
    "a directory": "{ timestamp: new Date(), mode: 0o40777 }",
    "a link": "{ timestamp: new Date(), mode: 0o120777, node: 'hiscore.tvn' }",
    "text for bytes": "{ timestamp: new Date(), mode: 0o100666, contents: 'sixty-four bytes' }",
    "no contents": "{ timestamp: new Date(), mode: 0o100666 }",
}
PUT_ENTRY = """((path, entry) => new Promise((resolve, reject) => {
  const request = indexedDB.open('/talven');
  request.onsuccess = () => {
    const transaction = request.result.transaction(['FILE_DATA'], 'readwrite');
    transaction.objectStore('FILE_DATA').put(entry, path);
    transaction.oncomplete = () => { request.result.close(); resolve(true); };
    transaction.onabort = () => reject(String(transaction.error));
  };
  request.onerror = () => reject(String(request.error));
}))"""


class SavesThatFail(PageCase):
    """Storage that fails never stops the game, and is said; a save entry of
    the wrong kind counts as missing and is replaced at the next save."""

    WALK = DesktopWalk

    def leave_new_game(self, what):
        walk = self.walk
        walk.walk_menu([("Down", 1)], 0)
        walk.press("Return")
        walk.wait_new_game(best=0)
        walk.press("Tab")
        walk.wait_title(0, what)

    def test_site_data_cleared_mid_game(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        walk.walk_menu([("Down", 1)], 0)
        walk.press("Return")
        walk.wait_new_game(best=0)
        walk.tab.call("Storage.clearDataForOrigin", {"origin": walk.url.rstrip("/"), "storageTypes": "indexeddb"})
        walk.press("Tab")
        walk.wait_title(0, "with the site's data cleared mid-game, Tab leaves for the title menu")
        record, _ = walk.wait_autosave(None, "the save after the clearing")
        walk.ok(f"the game goes on and its save lands in a new database (score {record.score})")
        walk.press("Return")
        walk.wait_play([("the saved game", record.play())], "RESUME")
        walk.check_console()

    def test_a_full_quota_is_said(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        # Less room than the site's data takes already: the next write fails.
        walk.tab.call("Storage.overrideQuotaForOrigin", {"origin": walk.url.rstrip("/"), "quotaSize": 1024})
        try:
            self.full_storage_is_said()
        finally:
            walk.tab.call("Storage.overrideQuotaForOrigin", {"origin": walk.url.rstrip("/")})

    def full_storage_is_said(self):
        walk = self.walk
        self.leave_new_game("with the storage full, Tab leaves the game")
        said = {}

        def says():
            said["text"] = walk.page("document.getElementById('status').textContent")
            return None if re.search(r"not being saved|keeps no saves", said["text"]) else f"the page says {said['text']!r}"

        walk.wait(says, "the page says the saves are not kept")
        walk.walk_menu([("Down", 1)], 0)
        walk.press("Return")
        walk.wait_new_game(best=0)
        walk.ok(f"with the storage full the game goes on and the page says {said['text']!r}")

    def test_wrong_kinds_of_entry_heal(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        self.leave_new_game("a first save")
        for kind, entry in WRONG_ENTRIES.items():
            with self.subTest(kind):
                walk.page(f"{PUT_ENTRY}({json.dumps(AUTOSAVE)}, {entry})")
                walk.replace_page(walk.tab.reload)
                walk.wait_title(0, f"the title menu over {kind} at autosave.tvn")
                self.leave_new_game("Tab leaves a new game")
                record, entry_now = walk.wait_autosave(None, f"the save over {kind}")
                if entry_now["mode"] & 0o170000 != 0o100000:
                    raise Failure(f"over {kind}, autosave.tvn has mode {entry_now['mode']:o}")
                walk.press("Return")
                walk.wait_play([("the saved game", record.play())], "RESUME")
                walk.press("Tab")
                walk.wait_title(0, "Tab leaves it again")
                walk.ok(f"{kind} at autosave.tvn: a new game's save replaces it, and RESUME resumes it")
        walk.check_console()


class Accessibility(PageCase):
    """axe-core finds nothing on the page: at the title menu, and once the
    game has ended."""

    WALK = DesktopWalk

    def test_axe_finds_no_violation(self):
        walk = self.walk
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        for what in ("the title menu", "the ended game"):
            violations = axe_violations(walk.tab)
            if violations:
                raise Failure(f"axe-core on {what}: {violations}")
            walk.ok(f"axe-core finds no violation on {what}")
            if what == "the title menu":
                walk.walk_menu([("Up", -1)], 0)
                walk.press("Return")
                walk.wait_ended("QUIT")


if __name__ == "__main__":
    unittest.main()
