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
# the game and on its floors alike; ratios are taken within a round. The raw
# results stay in the build's bench-results/ (power-*.txt), and the tables of
# docs/PERFORMANCE.md are written from them (scripts/lib/perf_tables.py).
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
# The raw results stay in the build's bench-results/, so that the summary
# (scripts/lib/power_summary.py) can be made again from them.
mkdir -p "$build/bench-results"
results=$build/bench-results/power-results.txt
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

python3 scripts/lib/power_summary.py "$results"

echo
echo "== start-up: exec to the end of the first SDL_Flip, and peak resident memory then ($launches launches each)"
: >"$build/bench-results/power-startup.txt"
for setting in "${settings[@]}"; do
  read -r -a env_list <<<"$(environment_of "$setting")"
  echo "$setting load $(cut -d' ' -f1 /proc/loadavg)" >>"$build/bench-results/power-startup.txt"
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
            (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[NR] }' |
      tee -a "$build/bench-results/power-startup.txt"
  done
done

echo
echo "== heap allocations of the main thread (talven_alloc_probe; counted per step)"
: >"$build/bench-results/power-alloc.txt"
for setting in "${settings[@]}"; do
  read -r -a env_list <<<"$(environment_of "$setting")"
  (cd "$scratch" && env "${env_list[@]}" "$build/bench/talven_alloc_probe") | sed "s/^/$setting: /" |
    tee -a "$build/bench-results/power-alloc.txt"
done

echo
echo "== SDL's millisecond counter: ticks that do not last about 1 ms (talven_tick_steps, 3 s)"
"$build/bench/talven_tick_steps" 3 | tee "$build/bench-results/power-ticks.txt"

python3 scripts/lib/perf_tables.py "$build/bench-results" >"$build/bench-results/tables.md"
echo
echo "== the notes' tables are in $build/bench-results/tables.md;" \
  "python3 scripts/lib/perf_tables.py $build/bench-results --update docs/PERFORMANCE.md puts them there"
