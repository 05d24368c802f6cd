#!/usr/bin/env bash
# Pacing of the real loops, headless, with the real clock: every frame period
# of the play loop (goal: mean within 0.3 ms of 60 ms, none over 62 ms) and of
# the title menu, with the CPU time as a share of wall time, in the exact
# pacing; beside them the floors of scripts/power.sh (bench/floor.cpp: a flip
# every 60 ms, a flip at 60 Hz) measured in the same run. talven_pacing times
# the flips, and the efficient pacing flips only the frames whose picture
# changed (a still title never): its frames are timed by scripts/power.sh,
# where each frame's sleep to its deadline ends. One command:
#   scripts/pacing.sh                        # 1000 play frames (60 s), 5 s of menu
#   PLAY_FRAMES=200 MENU_SECONDS=2 scripts/pacing.sh
#   PACING_RT=1 scripts/pacing.sh            # the same at real-time priority
#                                            # (chrt --fifo 10; needs root), to
#                                            # tell the loop's own timing from a
#                                            # busy machine's scheduling delays
# Any SDL_VIDEODRIVER / SDL_AUDIODRIVER / SDL12COMPAT_* set by the caller is
# passed on; dummy drivers otherwise. The raw results stay in the build's
# bench-results/pacing.txt, and the notes' table is written from them
# (scripts/lib/perf_tables.py).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven_pacing talven_floor talven_power_run talven_power_shim

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
play_frames=${PLAY_FRAMES:-1000}
menu_seconds=${MENU_SECONDS:-5}
if [ "${TALVEN_PACING:-}" = efficient ]; then
  echo "pacing.sh times the exact pacing's flips; the efficient pacing's frames are timed by scripts/power.sh" >&2
  exit 2
fi
mkdir -p "$build/bench-results"
results=$build/bench-results/pacing.txt
: >"$results"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
priority=()
if [ "${PACING_RT:-0}" = 1 ]; then
  priority=(chrt --fifo 10)
  echo "at real-time priority: ${priority[*]}"
fi

# run_loop play|menu ARGUMENTS...: one loop of talven_pacing, its lines shown
# and its RESULT lines kept with the load.
run_loop() {
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  echo "== $1 (load $load)"
  "${priority[@]}" "$build/bench/talven_pacing" "$@" | tee "$scratch/out"
  grep '^RESULT' "$scratch/out" | sed "s/^/pacing=exact load=$load /" >>"$results"
}

# run_floor play|menu SECONDS: the floor's CPU, measured as scripts/power.sh does.
run_floor() {
  local load line
  load=$(cut -d' ' -f1 /proc/loadavg)
  line=$("${priority[@]}" "$build/bench/talven_power_run" --warmup 1 --seconds "$2" --log "$scratch/log" -- \
    env LD_PRELOAD="$build/bench/libtalven_power_shim.so" TALVEN_POWER_LOG="$scratch/log" \
    "$build/bench/talven_floor" "$1" | grep '^RESULT')
  echo "== floor, $1 (load $load): $(echo "$line" | grep -o 'cpu_pct=[0-9.]*')"
  echo "pacing=floor load=$load mode=$1 $line" >>"$results"
}

run_loop play --frames "$play_frames"
run_loop menu --seconds "$menu_seconds"
run_floor play "$(awk -v f="$play_frames" 'BEGIN { s = f * 0.06; print (s > 15 ? 15 : s) }')"
run_floor menu "$menu_seconds"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 scripts/lib/perf_tables.py "$build/bench-results" >"$build/bench-results/tables.md"
echo "== the notes' tables are in $build/bench-results/tables.md;" \
  "python3 scripts/lib/perf_tables.py $build/bench-results --update docs/PERFORMANCE.md puts them there"
