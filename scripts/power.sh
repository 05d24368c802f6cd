#!/usr/bin/env bash
# What the real game costs a machine while it runs, beside floor programs
# measured in the same run: CPU (per cent of one core, all threads), wake-ups
# (context switches of all threads per second), the play frame period (mean,
# p99, longest) and the title menu's input-to-screen delay, for both pacings
# (TALVEN_PACING unset: exact; TALVEN_PACING=efficient), headless and in an X
# window (Xvfb, 960x720) with the desktop launchers' settings ("window": SDL
# 2's software renderer into an X shared-memory image, what the launchers
# choose where no GPU offers OpenGL) and with the OpenGL path they used before
# ("window-gl": Mesa's software rasteriser). Then, in every setting, start-up
# (exec to the first frame, resident memory then) and heap allocations per
# frame.
#
# Floors (bench/floor.cpp, started like the game: the same SDL subsystems,
# screen and audio device): play is a flip every 60 ms and one sleep to an
# absolute deadline; menu is a flip at 60 Hz that repaints on a press. The
# same programs without the audio device ("floor, no sound") show what SDL's
# audio thread alone costs. In a window, the picture's own floor
# (bench/xshm_floor.cpp, "XShm floor": Xlib alone, the picture scaled three
# times into a shared-memory image) shows it at the same rates.
#
# Goals, efficient pacing, headless: play and menu each at most 1.25 times
# their floor in CPU and in wake-ups; play's mean period within 0.05 ms of 60.
# In a window: a still title at most 2% of a core, play at most 2 times the
# XShm floor, resident memory at most 40 MB, the first frame within 50 ms.
#
#   scripts/power.sh                              # 3 rounds, 14 s per measurement (~25 min)
#   ROUNDS=1 MEASURE_SECONDS=5 scripts/power.sh   # a quick look
#   POWER_WINDOW=0 scripts/power.sh               # headless only
# Rounds run every case once each, in turn, so that a busy machine weighs on
# the game and on its floors alike; ratios are taken within a round.
# A benchmark run by hand, not part of CI: its figures depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven talven_floor talven_xshm_floor talven_power_run talven_power_shim talven_launch talven_first_frame \
  talven_alloc_probe talven_tick_steps

root=$PWD
rounds=${ROUNDS:-3}
seconds=${MEASURE_SECONDS:-14}
warmup=1
# A new game left alone can end at its 280th frame (16.8 s): play windows stop before.
play_seconds=$(awk -v s="$seconds" 'BEGIN { print (s > 15 ? 15 : s) }')
launches=${LAUNCHES:-10}
window=${POWER_WINDOW:-1}
scratch=$(mktemp -d)
ln -s "$root/data" "$scratch/data"
results=$scratch/results.txt
: >"$results"

xvfb=""
trap 'stop_xvfb; rm -rf "$scratch"' EXIT

headless=(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
settings=(headless)
if [ "$window" = 1 ]; then
  start_xvfb "$scratch"
  settings+=(window window-gl)
fi
# What scripts/play.sh and the installed launcher set, in an X window; no sound
# card here, so SDL's dummy audio, as headless. This machine has no GPU, so
# the launchers choose the software renderer (runner_present_path).
launcher=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL12COMPAT_WINDOW_SCALING=3
  SDL12COMPAT_SCALE_METHOD=nearest SDL12COMPAT_SYNC_TO_VBLANK=1 SDL12COMPAT_USE_GAME_CONTROLLERS=1)
lean=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 XCOMPOSEFILE=/dev/null)

environment_of() {
  case $1 in
    headless) echo "${headless[*]}" ;;
    window) echo "DISPLAY=$display ${launcher[*]} ${lean[*]}" ;;
    window-gl) echo "DISPLAY=$display ${launcher[*]}" ;;
  esac
}

# One measurement: setting, scene (play, menu, delay, menu-novsync), case
# (floor, floor-nosound, exact, efficient). Appends one line to $results.
measure() {
  local setting=$1 scene=$2 case=$3
  local env_list program=() extra=() span=$seconds also=()
  read -r -a env_list <<<"$(environment_of "$setting")"
  case $scene in
    play) span=$play_seconds ;;
    delay) extra=(TALVEN_POWER_PRESS_MS=40) ;;
    menu-novsync) extra=(SDL12COMPAT_SYNC_TO_VBLANK=0) ;;
  esac
  local kind=${scene%-novsync}
  [ "$kind" = delay ] && kind=menu
  case $case in
    floor) program=("$build/bench/talven_floor" "$kind") ;;
    floor-nosound) program=("$build/bench/talven_floor" "$kind" --no-sound) ;;
    xshm-floor) program=("$build/bench/talven_xshm_floor" "$kind") ;;
    exact) program=("$build/talven") ;;
    efficient) program=("$build/talven"); extra+=(TALVEN_PACING=efficient) ;;
  esac
  if [ "$scene" = play ] && [ "${case#floor}" = "$case" ]; then
    extra+=(TALVEN_POWER_ENTER=1)
  fi
  local load line attempt
  for attempt in 1 2; do
    if [ "$setting" != headless ]; then
      read -r -a env_list <<<"$(environment_of "$setting")"
      also=(--also "$xvfb")
    fi
    rm -f "$scratch"/*.tvn "$scratch/log"
    load=$(cut -d' ' -f1 /proc/loadavg)
    line=$(cd "$scratch" && env -u TALVEN_PACING "${env_list[@]}" "$build/bench/talven_power_run" \
      --warmup "$warmup" --seconds "$span" --log "$scratch/log" "${also[@]}" -- \
      env LD_PRELOAD="$build/bench/libtalven_power_shim.so" TALVEN_POWER_LOG="$scratch/log" \
      "${extra[@]}" "${program[@]}" 2>"$scratch/err" | tr '\n' ' ') || true
    [ "${line#RESULT}" != "$line" ] && break
    echo "measurement $setting $scene $case failed:" >&2
    cat "$scratch/err" >&2
    # A program in a window ends when its X server goes, which something
    # outside this run may have ended: that is no fault of the program, so
    # the server is started again and the measurement taken once more.
    if [ "$setting" = headless ] || [ "$attempt" = 2 ] || kill -0 "$xvfb" 2>/dev/null; then
      exit 1
    fi
    echo "its X server (process $xvfb) had ended; starting another and measuring again" >&2
    stop_xvfb
    start_xvfb "$scratch"
  done
  echo "round=$round setting=$setting scene=$scene case=$case load=$load $line" >>"$results"
  printf '  %-8s %-12s %-13s load %5s  %s\n' "$setting" "$scene" "$case" "$load" \
    "$(echo "$line" | grep -o 'cpu_pct=[0-9.]* wakeups_per_s=[0-9.]*' | head -1)"
}

echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$rounds rounds; ${seconds} s per measurement (play ${play_seconds} s) after ${warmup} s to settle; settings: ${settings[*]}"
for round in $(seq "$rounds"); do
  echo "round $round:"
  for setting in "${settings[@]}"; do
    for scene in play menu delay; do
      for case in floor-nosound floor xshm-floor exact efficient; do
        [ "$scene" = delay ] && [ "$case" = floor-nosound ] && continue
        [ "$case" = xshm-floor ] && { [ "$setting" = headless ] || [ "$scene" = delay ]; } && continue
        measure "$setting" "$scene" "$case"
      done
    done
    if [ "$setting" != headless ]; then
      for case in floor exact efficient; do measure window menu-novsync "$case"; done
    fi
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

python3 - "$results" <<'EOF'
import math, statistics, sys
from collections import defaultdict

runs = []
for line in open(sys.argv[1]):
    fields = {}
    current = fields
    for word in line.split():
        if word in ("RESULT",):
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

def num(run, key):
    return float(run[key])

by = defaultdict(list)
for run in runs:
    by[(run["setting"], run["scene"], run["case"])].append(run)

def span(values, fmt):
    values = sorted(values)
    if not values:
        return "-"
    if len(values) == 1 or fmt.format(values[0]) == fmt.format(values[-1]):
        return fmt.format(values[0])
    return fmt.format(values[0]) + "-" + fmt.format(values[-1])

def ratios(setting, scene, case, key, floor="floor"):
    mine = {r["round"]: num(r, key) for r in by[(setting, scene, case)]}
    base = {r["round"]: num(r, key) for r in by[(setting, scene, floor)]}
    return [mine[k] / base[k] for k in mine if k in base and base[k] > 0]

def main_thread(run):
    for t in run.get("_THREAD", []):
        if t["name"] in ("talven", "talven_floor"):
            return t
    return None

cases = ["floor-nosound", "floor", "xshm-floor", "exact", "efficient"]
labels = {"floor-nosound": "floor, no sound", "floor": "floor", "xshm-floor": "XShm floor",
          "exact": "game, exact", "efficient": "game, efficient"}
settings = [s for s in ("headless", "window", "window-gl") if any(k[0] == s for k in by)]
for setting in settings:
    loads = [num(r, "load") for r in runs if r["setting"] == setting]
    print(f"== {setting}: {len(by[(setting, 'play', 'exact')])} rounds; ranges are min-max over rounds; "
          f"load average (1 min) at the runs {span(loads, '{:.1f}')}")
    for scene in ("play", "menu", "menu-novsync"):
        if not any((setting, scene, c) in by for c in cases):
            continue
        title = {"play": "play (a new game left alone)", "menu": "title menu, no input",
                 "menu-novsync": "title menu, no input, SDL12COMPAT_SYNC_TO_VBLANK=0"}[scene]
        print(f"-- {title}")
        head = f"{'case':17} {'CPU %':>13} {'x floor':>11} {'x XShm':>11} {'wake-ups/s':>13} {'x floor':>11} {'main thread w/s':>15} {'flips/s':>13} {'threads':>7} {'RSS MiB':>11}"
        if scene == "play":
            head += f" {'flip mean ms':>17} {'p99 ms':>13} {'max ms':>13} {'sleeps/s':>12} {'oversleep ms':>13}"
            head += f" {'frame mean ms':>17} {'at return max':>13} {'>62 ms':>8}"
        if setting != "headless":
            head += f" {'Xvfb CPU %':>12}"
        print(head)
        for case in cases:
            group = by.get((setting, scene, case))
            if not group:
                continue
            row = f"{labels[case]:17} {span([num(r, 'cpu_pct') for r in group], '{:.2f}'):>13}"
            row += f" {span(ratios(setting, scene, case, 'cpu_pct'), '{:.2f}') if case != 'floor' else '':>11}"
            row += f" {span(ratios(setting, scene, case, 'cpu_pct', 'xshm-floor'), '{:.2f}') if 'floor' not in case else '':>11}"
            row += f" {span([num(r, 'wakeups_per_s') for r in group], '{:.1f}'):>13}"
            row += f" {span(ratios(setting, scene, case, 'wakeups_per_s'), '{:.2f}') if case != 'floor' else '':>11}"
            mains = [float(main_thread(r)["wakeups_per_s"]) for r in group if main_thread(r)]
            row += f" {span(mains, '{:.1f}'):>15}"
            row += f" {span([num(r, 'flips_per_s') for r in group], '{:.1f}'):>13}"
            row += f" {span([num(r, 'threads') for r in group], '{:.0f}'):>7}"
            row += f" {span([num(r, 'rss_kb') / 1024 for r in group], '{:.1f}'):>11}"
            if scene == "play":
                row += f" {span([num(r, 'period_mean_ms') for r in group], '{:.4f}'):>17}"
                row += f" {span([num(r, 'period_p99_ms') for r in group], '{:.2f}'):>13}"
                row += f" {span([num(r, 'period_max_ms') for r in group], '{:.2f}'):>13}"
                row += f" {span([num(r, 'sleeps_per_s') for r in group], '{:.1f}'):>12}"
                row += f" {span([num(r, 'oversleep_mean_ms') for r in group], '{:.3f}'):>13}"
                # Efficient frames that show nothing new do not flip: their
                # period is read where each frame's sleep ends.
                key = "frame_mean_ms" if case == "efficient" else "period_mean_ms"
                row += f" {span([num(r, key) for r in group], '{:.4f}'):>17}"
                row += f" {span([num(r, 'return_max_ms') for r in group], '{:.2f}'):>13}"
                row += f" {span([num(r, 'return_over_62') for r in group], '{:.0f}'):>8}"
            if setting != "headless":
                xs = [float(r["_ALSO"][0]["cpu_pct"]) for r in group if r.get("_ALSO")]
                row += f" {span(xs, '{:.1f}'):>12}"
            print(row)
    print("-- title menu, input-to-screen delay (a press every 40-80 ms, at any phase of a pass; "
          "press to the end of the flip that shows it; all rounds pooled)")
    print(f"{'case':17} {'presses':>8} {'mean ms':>8} {'p99 ms':>8} {'max ms':>8}")
    for case in ("floor", "exact", "efficient"):
        group = by.get((setting, "delay", case), [])
        count = sum(int(r["delays"]) for r in group)
        # Pooled over rounds: the mean weighted by presses, the largest p99 and max.
        mean = sum(num(r, "delay_mean_ms") * int(r["delays"]) for r in group) / max(count, 1)
        p99 = max((num(r, "delay_p99_ms") for r in group), default=0)
        top = max((num(r, "delay_max_ms") for r in group), default=0)
        print(f"{labels[case]:17} {count:8d} {mean:8.2f} {p99:8.2f} {top:8.2f}")
    if setting != "headless":
        print("-- vsync ratio: title-menu CPU (all threads) with SDL12COMPAT_SYNC_TO_VBLANK=1 / =0, per round")
        for case in ("floor", "exact", "efficient"):
            on = {r["round"]: num(r, "cpu_pct") for r in by.get((setting, "menu", case), [])}
            off = {r["round"]: num(r, "cpu_pct") for r in by.get((setting, "menu-novsync", case), [])}
            values = [on[k] / off[k] for k in on if k in off and off[k] > 0]
            print(f"{labels[case]:17} {span(values, '{:.3f}')}")
    print()

print("== goals, efficient pacing, headless (every round):")
def verdict(values, limit):
    return ("met" if values and max(values) <= limit else "MISSED") + f" ({span(values, '{:.3f}')})"
for scene in ("play", "menu"):
    print(f"{scene}: CPU <= 1.25 x floor: {verdict(ratios('headless', scene, 'efficient', 'cpu_pct'), 1.25)}; "
          f"wake-ups <= 1.25 x floor: {verdict(ratios('headless', scene, 'efficient', 'wakeups_per_s'), 1.25)}")
# A round that measured no frame, or no press, misses its goal.
drifts = [abs(num(r, "frame_mean_ms") - 60) if num(r, "frame_mean_ms") > 0 else math.inf
          for r in by[("headless", "play", "efficient")]]
print(f"play: mean period within 0.05 ms of 60: {verdict(drifts, 0.05)} (|mean - 60| in ms)")
delays = [num(r, "delay_max_ms") if num(r, "delays") > 0 else math.inf
          for r in by[("headless", "delay", "efficient")]]
print(f"menu: input-to-screen delay at most 17 ms: {verdict(delays, 17.0)} (longest per round, ms)")
if by[("window", "play", "efficient")]:
    print("== goals, efficient pacing, in a window with the launchers' settings (every round):")
    print(f"still title: CPU at most 2% of a core: "
          f"{verdict([num(r, 'cpu_pct') for r in by[('window', 'menu', 'efficient')]], 2.0)}")
    print(f"play: CPU at most 2 x the XShm floor: "
          f"{verdict(ratios('window', 'play', 'efficient', 'cpu_pct', 'xshm-floor'), 2.0)}")
    rss = [num(r, "rss_kb") / 1024 for scene in ("play", "menu") for r in by[("window", scene, "efficient")]]
    print(f"resident memory at most 40 MiB: {verdict(rss, 40.0)} (MiB)")
EOF

echo
echo "== start-up: exec to the end of the first SDL_Flip, and peak resident memory then ($launches launches each)"
for setting in "${settings[@]}"; do
  read -r -a env_list <<<"$(environment_of "$setting")"
  : >"$scratch/first.txt"
  for _ in $(seq "$launches"); do
    (cd "$scratch" && env "${env_list[@]}" TALVEN_PACING=efficient TALVEN_EXIT_AT_FIRST_FRAME=1 \
      LD_PRELOAD="$build/bench/libtalven_first_frame.so" "$build/bench/talven_launch" "$build/talven" \
      >/dev/null 2>"$scratch/launch.txt") || true
    grep '^FIRST_FRAME' "$scratch/launch.txt" >>"$scratch/first.txt" ||
      { echo "a launch presented no frame:" >&2; cat "$scratch/launch.txt" >&2; exit 1; }
  done
  for field in exec_to_flip_ms maxrss_kb; do
    grep -o "$field=[0-9.]*" "$scratch/first.txt" | cut -d= -f2 | sort -n | awk -v name="$field" -v s="$setting" '
      { a[NR] = $1 }
      END { printf "%-8s %-16s min %9.1f  median %9.1f  max %9.1f\n", s, name, a[1],
            (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[NR] }'
  done
done

echo
echo "== heap allocations of the main thread (talven_alloc_probe; counted per step)"
for setting in "${settings[@]}"; do
  read -r -a env_list <<<"$(environment_of "$setting")"
  (cd "$scratch" && env "${env_list[@]}" "$build/bench/talven_alloc_probe") | sed "s/^/$setting: /"
done

echo
echo "== SDL's millisecond counter: ticks that do not last about 1 ms (talven_tick_steps, 3 s)"
"$build/bench/talven_tick_steps" 3
