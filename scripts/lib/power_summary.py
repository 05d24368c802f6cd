#!/usr/bin/env python3
"""The figures of a scripts/power.sh run, from its raw results (one line a
measurement, load included), as tables of rows: printed as text by
`power_summary.py RESULTS`, and written as the notes' Markdown tables by
scripts/lib/perf_tables.py. Every figure stands beside its ratio to the floor
measured in the same round, and every table says the load at its
measurements."""

import math
import sys
from collections import defaultdict

CASES = ["floor-nosound", "floor", "xshm-floor", "exact", "efficient"]
LABELS = {"floor-nosound": "floor, no sound", "floor": "floor", "xshm-floor": "XShm floor",
          "exact": "game, exact", "efficient": "game, efficient"}
TITLES = {"play": "play (a new game left alone)", "menu": "title menu, no input",
          "menu-novsync": "title menu, no input, SDL12COMPAT_SYNC_TO_VBLANK=0"}
# Efficient play flips only the frames whose picture changed: the gaps
# between its flips are no frame periods, so its frames are timed where each
# frame's sleep to its deadline ends.
EFFICIENT_FRAMES = ("game, efficient flips only the frames whose picture changed (its flips/s); "
                    "its frames are timed where each frame's sleep to its deadline ends, so its "
                    "frame mean and longest frame are of every frame, flipped or not, and frames "
                    "over 62 ms, counted at the flips, do not apply to it (-)")


def read_runs(path):
    runs = []
    for line in open(path):
        fields = {}
        current = fields
        for word in line.split():
            if word == "RESULT":
                continue
            if word in ("THREAD", "ALSO"):
                current = {}
                fields.setdefault("_" + word, []).append(current)
                continue
            if "=" in word:
                key, value = word.split("=", 1)
                current[key] = value
            elif current is not fields:
                current["name"] = word
        runs.append(fields)
    return runs


def num(run, key):
    return float(run[key])


def span(values, fmt):
    values = sorted(values)
    if not values:
        return "-"
    if len(values) == 1 or fmt.format(values[0]) == fmt.format(values[-1]):
        return fmt.format(values[0])
    return fmt.format(values[0]) + "-" + fmt.format(values[-1])


class Power:
    """The runs of one results file, grouped by (setting, scene, case)."""

    def __init__(self, runs):
        self.runs = runs
        self.by = defaultdict(list)
        for run in runs:
            self.by[(run["setting"], run["scene"], run["case"])].append(run)
        self.settings = [s for s in ("headless", "window", "window-gl") if any(k[0] == s for k in self.by)]

    def ratios(self, setting, scene, case, key, floor="floor"):
        mine = {r["round"]: num(r, key) for r in self.by[(setting, scene, case)]}
        base = {r["round"]: num(r, key) for r in self.by[(setting, scene, floor)]}
        return [mine[k] / base[k] for k in mine if k in base and base[k] > 0]

    def load(self, groups):
        return span([num(r, "load") for group in groups for r in group], "{:.1f}")

    def rounds(self, setting):
        return len(self.by[(setting, "play", "exact")])

    def scene_table(self, setting, scene):
        """(header, rows) of one scene in one setting, or None."""
        if not any((setting, scene, c) in self.by for c in CASES):
            return None
        header = ["case", "CPU %", "x floor"]
        window = setting != "headless"
        if window:
            header.append("x XShm floor")
        header += ["wake-ups/s", "x floor", "main thread wake-ups/s", "flips/s", "threads", "RSS MiB"]
        if scene == "play":
            header += ["frame mean ms", "frame p99 ms", "longest frame ms", "frames over 62 ms",
                       "sleeps/s", "oversleep ms"]
        if window:
            header.append("Xvfb CPU %")
        header.append("load")
        rows = []
        for case in CASES:
            group = self.by.get((setting, scene, case))
            if not group:
                continue
            row = [LABELS[case], span([num(r, "cpu_pct") for r in group], "{:.2f}"),
                   span(self.ratios(setting, scene, case, "cpu_pct"), "{:.2f}") if case != "floor" else ""]
            if window:
                row.append(span(self.ratios(setting, scene, case, "cpu_pct", "xshm-floor"), "{:.2f}")
                           if "floor" not in case else "")
            row += [span([num(r, "wakeups_per_s") for r in group], "{:.1f}"),
                    span(self.ratios(setting, scene, case, "wakeups_per_s"), "{:.2f}") if case != "floor" else "",
                    span([float(t["wakeups_per_s"]) for r in group for t in r.get("_THREAD", [])
                          if t["name"] in ("talven", "talven_floor")], "{:.1f}"),
                    span([num(r, "flips_per_s") for r in group], "{:.1f}"),
                    span([num(r, "threads") for r in group], "{:.0f}"),
                    span([num(r, "rss_kb") / 1024 for r in group], "{:.1f}")]
            if scene == "play":
                row += self.frame_cells(case, group)
                row += [span([num(r, "sleeps_per_s") for r in group], "{:.1f}"),
                        span([num(r, "oversleep_mean_ms") for r in group], "{:.3f}")]
            if window:
                row.append(span([float(r["_ALSO"][0]["cpu_pct"]) for r in group if r.get("_ALSO")], "{:.1f}"))
            row.append(self.load([group]))
            rows.append(row)
        return header, rows

    @staticmethod
    def frame_cells(case, group):
        """Frame mean, p99, longest and count over 62 ms: at the flips, where
        every frame flips; where each frame's sleep ends for efficient play.
        A floor that flips through Xlib, not SDL, leaves the flips untimed."""
        if all(num(r, "flips_per_s") == 0 for r in group):
            return ["-"] * 4
        if case == "efficient":
            return [span([num(r, "frame_mean_ms") for r in group], "{:.4f}"), "-",
                    span([num(r, "frame_max_ms") for r in group], "{:.2f}"), "-"]
        return [span([num(r, "period_mean_ms") for r in group], "{:.4f}"),
                span([num(r, "period_p99_ms") for r in group], "{:.2f}"),
                span([num(r, "return_max_ms") for r in group], "{:.2f}"),
                span([num(r, "return_over_62") for r in group], "{:.0f}")]

    def delay_table(self, setting):
        header = ["case", "presses", "mean ms", "p99 ms", "longest ms", "longest x floor", "load"]
        rows = []
        tops = {}
        for case in ("floor", "exact", "efficient"):
            group = self.by.get((setting, "delay", case), [])
            count = sum(int(r["delays"]) for r in group)
            # Pooled over rounds: the mean weighted by presses, the largest p99 and max.
            mean = sum(num(r, "delay_mean_ms") * int(r["delays"]) for r in group) / max(count, 1)
            p99 = max((num(r, "delay_p99_ms") for r in group), default=0)
            tops[case] = max((num(r, "delay_max_ms") for r in group), default=0)
            ratio = f"{tops[case] / tops['floor']:.2f}" if case != "floor" and tops["floor"] > 0 else ""
            rows.append([LABELS[case], str(count), f"{mean:.2f}", f"{p99:.2f}", f"{tops[case]:.2f}",
                         ratio, self.load([group])])
        return header, rows

    def vsync_table(self, setting):
        header = ["case", "CPU with vsync / without, per round", "load"]
        rows = []
        for case in ("floor", "exact", "efficient"):
            on = {r["round"]: num(r, "cpu_pct") for r in self.by.get((setting, "menu", case), [])}
            off = {r["round"]: num(r, "cpu_pct") for r in self.by.get((setting, "menu-novsync", case), [])}
            values = [on[k] / off[k] for k in on if k in off and off[k] > 0]
            rows.append([LABELS[case], span(values, "{:.3f}"),
                         self.load([self.by.get((setting, s, case), []) for s in ("menu", "menu-novsync")])])
        return header, rows

    def goals(self):
        """(goal, measured, verdict) of every goal of efficient pacing."""
        def verdict(values, limit):
            return "met" if values and max(values) <= limit else "MISSED"

        goals = []

        def add(goal, values, limit, fmt="{:.3f}"):
            goals.append((goal, span(values, fmt), verdict(values, limit)))

        for scene in ("play", "menu"):
            add(f"headless {scene}: CPU at most 1.25 x floor",
                self.ratios("headless", scene, "efficient", "cpu_pct"), 1.25)
            add(f"headless {scene}: wake-ups at most 1.25 x floor",
                self.ratios("headless", scene, "efficient", "wakeups_per_s"), 1.25)
        # A round that measured no frame, or no press, misses its goal.
        add("headless play: mean frame period within 0.05 ms of 60 (its distance from 60, ms)",
            [abs(num(r, "frame_mean_ms") - 60) if num(r, "frame_mean_ms") > 0 else math.inf
             for r in self.by[("headless", "play", "efficient")]], 0.05, "{:.4f}")
        add("headless menu: input to screen at most 17 ms (longest per round, ms)",
            [num(r, "delay_max_ms") if num(r, "delays") > 0 else math.inf
             for r in self.by[("headless", "delay", "efficient")]], 17.0, "{:.2f}")
        if self.by[("window", "play", "efficient")]:
            add("window: still title at most 2% of a core (CPU %)",
                [num(r, "cpu_pct") for r in self.by[("window", "menu", "efficient")]], 2.0, "{:.2f}")
            add("window play: CPU at most 2 x the XShm floor",
                self.ratios("window", "play", "efficient", "cpu_pct", "xshm-floor"), 2.0, "{:.2f}")
            add("window: resident memory at most 40 MiB (MiB)",
                [num(r, "rss_kb") / 1024 for scene in ("play", "menu")
                 for r in self.by[("window", scene, "efficient")]], 40.0, "{:.1f}")
        return goals


def print_table(header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    for line in [header] + rows:
        print("  ".join(f"{cell:<{w}}" if i == 0 else f"{cell:>{w}}" for i, (cell, w) in
                        enumerate(zip(line, widths))))


def print_text(power):
    for setting in power.settings:
        print(f"== {setting}: {power.rounds(setting)} rounds; ranges are min-max over rounds, ratios "
              f"to the floor of the same round; load average (1 min) at the runs "
              f"{power.load([g for k, g in power.by.items() if k[0] == setting])}")
        for scene in ("play", "menu", "menu-novsync"):
            table = power.scene_table(setting, scene)
            if table:
                print(f"-- {TITLES[scene]}")
                print_table(*table)
                if scene == "play":
                    print(f"   ({EFFICIENT_FRAMES})")
        print("-- title menu, input-to-screen delay (a press every 40-80 ms, at any phase of a pass; "
              "press to the end of the flip that shows it; all rounds pooled)")
        print_table(*power.delay_table(setting))
        if setting != "headless":
            print("-- vsync ratio: title-menu CPU (all threads) with SDL12COMPAT_SYNC_TO_VBLANK=1 / =0")
            print_table(*power.vsync_table(setting))
        print()
    print("== goals, efficient pacing (every round):")
    for goal, measured, verdict in power.goals():
        print(f"{goal}: {verdict} ({measured})")


if __name__ == "__main__":
    print_text(Power(read_runs(sys.argv[1])))
