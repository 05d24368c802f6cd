"""A benchmark, not a test: plays the built page on an emulated phone with
random taps for some minutes and prints, once a minute, the memory that the
browser's own processes hold (from /proc: the renderers' resident and
proportional set sizes, and the whole browser's), the page's JavaScript heap,
its DOM counters and the frames shown, then how the renderers' memory moved
after the first minutes. Nothing here passes or fails on a figure.

    python3 tests/web/memory_soak.py [MINUTES] [SEED]    (30 and 1 by default)

(scripts/web_soak.sh builds the page first. TALVEN_WEB_SITE picks the built
folder, build-web/site by default.)
"""

import os
import random
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_walk import DATA, SITE, rgba_mismatch  # noqa: E402
from phone_walk import PhoneWalk  # noqa: E402
import chromium  # noqa: E402
import talven_screen as ts  # noqa: E402
import serve  # noqa: E402

MOVES = ("Up", "Down", "Left", "Right", "A", "B", "X", "Y")
TAP_GAP = 0.12  # seconds between taps, a fast player's pace


def memory_kb(pid):
    """{Rss, Pss, Pss_Anon, ...} of a process in kB, from smaps_rollup."""
    figures = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[2] == "kB":
                    figures[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return figures


def sample(walk):
    renderers = {"Rss": 0, "Pss": 0, "Pss_Anon": 0}
    everything = 0
    for pid in walk.browser.family():
        figures = memory_kb(pid)
        everything += figures.get("Pss", 0)
        if chromium.process_type(pid) == "renderer":
            for key in renderers:
                renderers[key] += figures.get(key, 0)
    heap = walk.tab.call("Runtime.getHeapUsage")
    counters = walk.tab.call("Memory.getDOMCounters")
    frames = walk.page("Module.talven.probe.flipCount")
    return {"renderer_rss_mb": renderers["Rss"] / 1024, "renderer_pss_mb": renderers["Pss"] / 1024,
            "renderer_anon_mb": renderers["Pss_Anon"] / 1024, "browser_pss_mb": everything / 1024,
            "js_heap_mb": heap["usedSize"] / 1e6, "nodes": counters["nodes"],
            "listeners": counters["jsEventListeners"], "frames": frames}


def title_shown(walk):
    """Which option the title menu shows (0, 1 or 2), None in play."""
    width, _, rgba = walk.tab.canvas_rgba()
    for selection, title in enumerate(walk.titles):
        if rgba_mismatch(rgba, width, title) is None:
            return selection
    return None


def in_play(walk):
    """Whether the screen shows a game in play (looked at twice, as the
    cursor blinks)."""
    for look in range(2):
        if ts.play_seen(walk.screen(), walk.pictures) is not None:
            return True
        time.sleep(0.35)
    return False


def settled_title(walk):
    """The title menu's option once the screen has caught up with the taps
    (the same twice, half a second apart), None when no title shows."""
    time.sleep(0.5)
    seen = title_shown(walk)
    time.sleep(0.5)
    return seen if seen == title_shown(walk) else None


def start_new_game(walk, selection):
    """Steps the menu to NEW GAME and, once it shows that, chooses it (never
    QUIT, which would end the program)."""
    for _ in range((1 - selection) % 3):
        walk.tap("Down")
        time.sleep(TAP_GAP)
    if settled_title(walk) == 1:
        walk.tap("R")
        return True
    return False


def soak(minutes, seed):
    server = serve.start(SITE)
    profile = tempfile.mkdtemp(prefix="talven-soak-")
    walk = PhoneWalk(server.url, DATA, profile, None)
    rng = random.Random(seed)
    try:
        walk.start_browser()
        walk.open_page()
        walk.wait_title(0, "the title menu appears")
        start = time.monotonic()
        samples = []
        next_sample = start
        next_look = start
        games = 0
        looks = play_looks = 0  # looks at the screen, and those that saw a game in play
        restarts = 0
        while True:
            now = time.monotonic()
            if now >= next_sample:
                figures = sample(walk)
                figures["minute"] = (now - start) / 60
                samples.append(figures)
                print(f"{figures['minute']:5.1f} min: renderer RSS {figures['renderer_rss_mb']:6.1f} MB, "
                      f"PSS {figures['renderer_pss_mb']:6.1f} MB (anonymous {figures['renderer_anon_mb']:6.1f}), "
                      f"browser PSS {figures['browser_pss_mb']:6.1f} MB, JS heap {figures['js_heap_mb']:5.2f} MB, "
                      f"{figures['nodes']} nodes, {figures['listeners']} listeners, {figures['frames']} frames, "
                      f"{games} games, in play at {play_looks} of {looks} looks, {restarts} restarts", flush=True)
                next_sample += 60
                if now - start >= minutes * 60:
                    break
            if now >= next_look:
                if not walk.page("Module.talven.state.running"):
                    # Ended (QUIT chosen after all): a tap on the page starts it
                    # again, which starts the figures afresh too.
                    restarts += 1
                    print(f"the program ended ({walk.how_it_ended()}); starting it again", flush=True)
                    walk.replace_page(walk.tab.reload)
                    walk.wait_title(0, "the title menu again")
                selection = settled_title(walk)
                if selection is not None:
                    games += start_new_game(walk, selection)
                elif not in_play(walk) and title_shown(walk) is None:
                    walk.tap("Start")  # the game has ended: leave it for the title menu
                else:
                    play_looks += 1
                looks += 1
                next_look = now + 5
            walk.tap(rng.choice(MOVES))
            time.sleep(TAP_GAP)
        errors = walk.tab.errors()
        settled = [s for s in samples if s["minute"] >= 5]
        if len(settled) >= 2:
            span = settled[-1]["minute"] - settled[0]["minute"]
            for key in ("renderer_rss_mb", "renderer_pss_mb", "renderer_anon_mb", "js_heap_mb"):
                print(f"after minute 5: {key} moved {settled[-1][key] - settled[0][key]:+.1f} MB over "
                      f"{span:.0f} minutes ({(settled[-1][key] - settled[0][key]) / span:+.2f} MB a minute)")
        print(f"{samples[-1]['frames']} frames, {games} games, in play at {play_looks} of {looks} looks, "
              f"{restarts} restarts, "
              f"{len(errors)} console errors"
              + (f": {errors[:3]}" if errors else ""))
    finally:
        walk.stop()
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    # Stopped early, it still closes its browser.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    soak(float(sys.argv[1]) if len(sys.argv) > 1 else 30, int(sys.argv[2]) if len(sys.argv) > 2 else 1)
