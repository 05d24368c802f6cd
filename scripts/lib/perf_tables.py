#!/usr/bin/env python3
"""The tables of docs/PERFORMANCE.md, written from what the benchmark scripts
left in a build's bench-results/ folder: scripts/power.sh (power-*.txt),
scripts/bench.sh (bench.txt, callgrind.txt, machine.txt), scripts/pacing.sh
(pacing.txt), scripts/startup.sh (startup.txt) and scripts/menu_cpu.sh
(menu-cpu.txt).

  perf_tables.py RESULTS_DIR              every table it has results for, as Markdown
  perf_tables.py RESULTS_DIR --update DOC  the same, each put into DOC between its
                                          "<!-- begin: NAME -->" and "<!-- end: NAME -->"

A table whose results are missing is left as it stands in DOC, and said so.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import power_summary as ps  # noqa: E402


# The scenes of the frame tables: boards of 0 to 35 pairs in steps of 5, and
# every other kind of frame.
SCENES = [f"board-{pairs}" for pairs in range(0, 36, 5)] + ["trembling-35", "dissolve", "menu",
                                                           "present", "play-35"]


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(cell if cell != "" else " " for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def read(results, name):
    path = os.path.join(results, name)
    return open(path).read() if os.path.isfile(path) else None


def power_tables(results):
    text = read(results, "power-results.txt")
    if not text:
        return {}
    power = ps.Power(ps.read_runs(os.path.join(results, "power-results.txt")))
    tables = {}
    for setting in power.settings:
        parts = [f"{power.rounds(setting)} rounds; ranges are min-max over the rounds, each ratio "
                 f"against the floor of its own round; load average (1 min) at the measurements "
                 f"{power.load([g for k, g in power.by.items() if k[0] == setting])}."]
        for scene in ("play", "menu", "menu-novsync"):
            table = power.scene_table(setting, scene)
            if table:
                parts.append(f"**{ps.TITLES[scene][0].upper() + ps.TITLES[scene][1:]}**\n\n"
                             + markdown(*table))
                if scene == "play":
                    parts.append(ps.EFFICIENT_FRAMES[0].upper() + ps.EFFICIENT_FRAMES[1:] + ".")
        parts.append("**Title menu, input to screen** (a press every 40-80 ms at any phase of a "
                     "pass, to the end of the flip that shows it; all rounds pooled)\n\n"
                     + markdown(*power.delay_table(setting)))
        if setting != "headless":
            parts.append("**Title-menu CPU with SDL12COMPAT_SYNC_TO_VBLANK=1 against =0**\n\n"
                         + markdown(*power.vsync_table(setting)))
        tables[f"power-{setting}"] = "\n\n".join(parts)
    goals = [list(goal) for goal in power.goals()]
    first = startup_medians(read(results, "power-startup.txt") or "")
    if "window" in first:
        goals.append(["window: first frame within 50 ms of the start (median of the launches, ms)",
                      f"{first['window']:.1f}", "met" if first["window"] <= 50 else "MISSED"])
    tables["power-goals"] = markdown(["goal (efficient pacing, every round)", "measured", "verdict"], goals)
    startup = read(results, "power-startup.txt")
    if startup:
        tables["power-startup"] = startup_table(startup)
    for name in ("alloc", "ticks"):
        body = read(results, f"power-{name}.txt")
        if body:
            tables[f"power-{name}"] = "```\n" + body.rstrip("\n") + "\n```"
    return tables


def startup_medians(text):
    """The median exec-to-first-flip time of each setting."""
    return {words[0]: float(words[5]) for words in map(str.split, text.splitlines())
            if len(words) == 8 and words[1] == "exec_to_flip_ms"}


def startup_table(text):
    """Exec to the end of the first flip and the peak resident memory then,
    by setting, from power.sh's start-up lines."""
    figures = {}
    loads = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 3 and words[1] == "load":
            loads[words[0]] = words[2]
        elif len(words) == 8 and words[2] == "min":
            figures.setdefault(words[0], {})[words[1]] = f"{words[5]} ({words[3]}-{words[7]})"
    header = ["setting", "exec to the end of the first flip, ms: median (min-max)",
              "peak resident memory then, KiB: median (min-max)", "load"]
    rows = [[setting, values.get("exec_to_flip_ms", "-"), values.get("maxrss_kb", "-"),
             loads.get(setting, "-")] for setting, values in figures.items()]
    return markdown(header, rows)


def bench_tables(results):
    tables = {}
    machine = read(results, "machine.txt")
    load = re.search(r"load average: ([0-9. ]+)", machine or "")
    load_note = f"Load average (1, 5, 15 min) at the start: {load.group(1).strip()}." if load else ""
    bench = read(results, "bench.txt")
    if bench and "Per frame, real time" in bench:
        summary = bench[bench.index("Per frame, real time"):].splitlines()
        header = ["scene", "ours µs", "direct µs", "ours / direct", "within 1.10", "SDL calls",
                  "pixels", "ours / memcpy frame"]
        rows = [line.split() for line in summary[2:] if len(line.split()) == 8 and line.split()[0] in SCENES]
        memcpy = re.search(r"floor/memcpy-frame_median\s+([0-9.]+ \w+)", bench)
        note = (f"The floor: one frame's 153,600 bytes copied with memcpy, median "
                f"{memcpy.group(1)}. " if memcpy else "") + load_note
        tables["bench-time"] = markdown(header, rows) + ("\n\n" + note if note else "")
    callgrind = read(results, "callgrind.txt")
    if callgrind:
        lines = callgrind.splitlines()
        header = ["scene", "ours", "direct", "ours / direct", "SDL alone", "ours / SDL alone",
                  "ours / memcpy frame"]
        rows = [line.split() for line in lines[1:] if len(line.split()) == 7]
        floor = next((line for line in lines if line.startswith("floor/memcpy-frame")), "")
        tables["bench-instructions"] = markdown(header, rows) + (
            f"\n\n{floor.replace('floor/memcpy-frame:', 'The memcpy frame:')}; instructions do not "
            "depend on the load." if floor else "")
    return tables


def fields(line):
    """The key=value words of one results line."""
    return dict(word.split("=", 1) for word in line.split() if "=" in word)


def result_lines(results, name):
    return [fields(line) for line in (read(results, name) or "").splitlines() if line.strip()]


def ratio(value, floor, fmt="{:.2f}"):
    return fmt.format(value / floor) if floor > 0 else "-"


def pacing_table(results):
    """Frame periods and CPU of the exact loops and of their floors, from
    scripts/pacing.sh: each loop's mean beside the wait it asks for, its CPU
    beside the floor's."""
    lines = result_lines(results, "pacing.txt")
    floors = {r["mode"]: r for r in lines if r.get("pacing") == "floor"}
    waits = {"play": 60.0, "menu": 1.0}
    header = ["loop", "frames", "mean period ms", "x its wait", "median ms", "p99 ms", "longest ms",
              "frames over 62 ms", "CPU %", "x floor", "main thread CPU %", "load"]
    rows = []
    for r in lines:
        if r.get("pacing") == "exact" and r.get("at") == "call":
            floor = floors.get(r["mode"], {})
            rows.append([f"game, exact, {r['mode']}", r["frames"], r["mean_ms"],
                         ratio(float(r["mean_ms"]), waits[r["mode"]], "{:.4f}"), r["median_ms"], r["p99_ms"],
                         r["max_ms"], r.get("over62", "-"), r["cpu_pct"],
                         ratio(float(r["cpu_pct"]), float(floor.get("cpu_pct", 0))), r["main_cpu_pct"], r["load"]])
    for mode, r in floors.items():
        rows.append([f"floor, {mode}", "-", r["period_mean_ms"],
                     ratio(float(r["period_mean_ms"]), 60.0 if mode == "play" else 1000 / 60, "{:.4f}"),
                     r["period_median_ms"], r["period_p99_ms"], r["period_max_ms"],
                     r["return_over_62"] if mode == "play" else "-", r["cpu_pct"], "", "-", r["load"]])
    if not rows:
        return {}
    note = ("Periods at the flips' calls (their returns are kept in pacing.txt). Its wait: the 60 ms "
            "play frame, the title menu's 1 ms sleep after each pass; the floors' own periods are "
            "60 ms and 1/60 s.")
    return {"pacing": markdown(header, rows) + "\n\n" + note}


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def startup_launches_table(results):
    """Exec to the preloaded library and to the end of the first flip, and the
    peak resident memory then, of the game and its floor launched in turn by
    scripts/startup.sh; then its whole session."""
    lines = result_lines(results, "startup.txt")
    launches = {}
    for r in lines:
        if "program" in r:
            launches.setdefault(r["program"], []).append(r)
    if "game" not in launches:
        return {}
    keys = ("exec_to_preload_ms", "exec_to_flip_ms", "maxrss_kb")
    medians = {p: {k: median([float(r[k]) for r in runs]) for k in keys} for p, runs in launches.items()}
    header = ["program", "launches", "exec to the preloaded library, ms: median (min-max)",
              "exec to the end of the first flip, ms: median (min-max)", "x floor",
              "peak resident memory then, KiB: median (min-max)", "x floor", "load"]
    rows = []
    for program, runs in launches.items():
        cells = []
        for key in keys:
            values = [float(r[key]) for r in runs]
            fmt = "{:.0f}" if key == "maxrss_kb" else "{:.2f}"
            cells.append(f"{fmt.format(medians[program][key])} ({ps.span(values, fmt)})")
            if key != "exec_to_preload_ms":
                floor = medians.get("floor", {}).get(key, 0)
                cells.append(ratio(medians[program][key], floor) if program != "floor" else "")
        rows.append([program, str(len(runs))] + cells
                    + [ps.span([float(r["load"]) for r in runs], "{:.2f}")])
    session, load = {}, "-"
    for line in (read(results, "startup.txt") or "").splitlines():
        if line.startswith("session:"):
            words = line[len("session:"):].split()
            if words and words[0].startswith("load="):
                load = words.pop(0)[len("load="):]
            key, _, value = " ".join(words).rpartition(": ")
            session[key] = value
    note = ""
    if session:
        note = ("\n\nWhole session (title menu, a new game of about 100 frames, back to the menu, quit), "
                "under `/usr/bin/time -v`: peak resident memory "
                f"{session.get('Maximum resident set size (kbytes)', '-')} KiB, wall "
                f"{session.get('Elapsed (wall clock) time (h:mm:ss or m:ss)', '-')}, exit status "
                f"{session.get('Exit status', '-')}, load {load}.")
    return {"startup": markdown(header, rows) + note}


def menu_cpu_table(results):
    """The title menu's CPU in an X window with and without vsync, beside the
    menu floor in the same settings, then the play loop's pacing there, from
    scripts/menu_cpu.sh."""
    lines = result_lines(results, "menu-cpu.txt")
    menus = [r for r in lines if "case" in r or "cpu_pct" in r and "period_ms" not in r and "mode" not in r]
    if not menus:
        return {}
    cpu = {(r.get("case", "real binary, launcher settings"), r["vsync"]): float(r["cpu_pct"]) for r in menus}
    header = ["case", "vsync", "period ms", "CPU %", "floor CPU %", "x floor", "main thread CPU %",
              "Xvfb CPU %", "with vsync / without (goal at most 0.20)", "load"]
    rows = []
    for r in menus:
        name = r.get("case", "real binary, launcher settings")
        without = cpu.get((name, "0"), 0)
        rows.append([name, r["vsync"], r.get("period_ms", "-"), r["cpu_pct"], r["floor_cpu_pct"],
                     ratio(float(r["cpu_pct"]), float(r["floor_cpu_pct"])), r.get("main_cpu_pct", "-"),
                     r["xvfb_pct"], ratio(float(r["cpu_pct"]), without, "{:.3f}") if r["vsync"] == "1" else "",
                     r["load"]])
    play = [r for r in lines if "mode" in r]
    play_rows = [[r["vsync"], r["at"], r["frames"], r["mean_ms"], ratio(float(r["mean_ms"]), 60.0, "{:.4f}"),
                  r["p99_ms"], r["max_ms"], r.get("over62", "-"), r["cpu_pct"], r["main_cpu_pct"], r["load"]]
                 for r in play]
    table = markdown(header, rows)
    if play_rows:
        table += ("\n\n**Play loop in the launcher's window (exact pacing)**\n\n"
                  + markdown(["vsync", "timed at the flip's", "frames", "mean period ms", "x 60 ms", "p99 ms",
                              "longest ms", "frames over 62 ms", "CPU %", "main thread CPU %", "load"],
                             play_rows))
    return {"menu-cpu": table}


def update(doc, tables):
    with open(doc) as f:
        text = f.read()
    for name, table in tables.items():
        pattern = re.compile(rf"(<!-- begin: {re.escape(name)} -->\n)(?:.*?\n)?(<!-- end: {re.escape(name)} -->)",
                             re.S)
        if not pattern.search(text):
            print(f"{doc} has no place for the table {name}", file=sys.stderr)
            continue
        text = pattern.sub(lambda m: m.group(1) + table + "\n" + m.group(2), text)
    for name in sorted(set(re.findall(r"<!-- begin: ([a-z-]+) -->", text)) - set(tables)):
        print(f"no results for the table {name}: left as it stands", file=sys.stderr)
    with open(doc, "w") as f:
        f.write(text)


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--update"):
        print(__doc__, file=sys.stderr)
        return 2
    tables = {**power_tables(argv[1]), **bench_tables(argv[1]), **pacing_table(argv[1]),
              **startup_launches_table(argv[1]), **menu_cpu_table(argv[1])}
    if len(argv) == 4:
        update(argv[3], tables)
    else:
        for name, table in tables.items():
            print(f"<!-- begin: {name} -->\n{table}\n<!-- end: {name} -->\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
