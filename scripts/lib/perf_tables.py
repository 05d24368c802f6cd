#!/usr/bin/env python3
"""The tables of docs/PERFORMANCE.md, written from what the benchmark scripts
left in a build's bench-results/ folder: scripts/power.sh (power-*.txt) and
scripts/bench.sh (bench.txt, callgrind.txt, machine.txt).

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
    tables = {**power_tables(argv[1]), **bench_tables(argv[1])}
    if len(argv) == 4:
        update(argv[3], tables)
    else:
        for name, table in tables.items():
            print(f"<!-- begin: {name} -->\n{table}\n<!-- end: {name} -->\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
