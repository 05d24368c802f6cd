#!/usr/bin/env bash
# CPU use of the title menu in a real X window (under Xvfb), with and without
# SDL12COMPAT_SYNC_TO_VBLANK=1, for the launcher's settings and for each
# renderer choice; the same for the real binary with the launcher's settings;
# then the play loop's pacing in the launcher's window with and without the
# vsync setting. Goal: menu CPU with vsync at most a fifth of without. One
# command:
#   scripts/menu_cpu.sh                      # 5 s of menu per case, 300 play frames
#   MENU_SECONDS=3 PLAY_FRAMES=100 scripts/menu_cpu.sh
# CPU is given for the whole process (all its threads, which includes Mesa's
# llvmpipe threads when SDL renders through OpenGL without a GPU), for its
# main thread, and for the X server, each as a share of one core; beside it
# the menu floor of scripts/power.sh (bench/floor.cpp: a flip at 60 Hz) in the
# same settings, measured in turn with it. The raw results stay in the build's
# bench-results/menu-cpu.txt, and the notes' table is written from them
# (scripts/lib/perf_tables.py).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven talven_pacing talven_floor talven_power_run talven_power_shim

root=$PWD
seconds=${MENU_SECONDS:-5}
play_frames=${PLAY_FRAMES:-300}
tick=$(getconf CLK_TCK)
scratch=$(mktemp -d)
mkdir -p "$build/bench-results"
results=$build/bench-results/menu-cpu.txt
: >"$results"
ln -s "$root/data" "$scratch/data"

trap 'stop_xvfb; rm -rf "$scratch"' EXIT
start_xvfb "$scratch"
export DISPLAY=$display SDL_AUDIODRIVER=dummy

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
load() { cut -d' ' -f1 /proc/loadavg; }
# share TICKS_BEFORE TICKS_AFTER: CPU over the measured seconds, % of one core.
share() { awk -v a="$1" -v b="$2" -v t="$tick" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / t / s }'; }

# floor_cpu SETTINGS...: the menu floor's CPU (all threads, % of one core)
# over the same seconds, in those settings.
floor_cpu() {
  env "$@" "$build/bench/talven_power_run" --warmup 1 --seconds "$seconds" --log "$scratch/log" -- \
    env LD_PRELOAD="$build/bench/libtalven_power_shim.so" TALVEN_POWER_LOG="$scratch/log" \
    "$build/bench/talven_floor" menu | grep -o '^RESULT cpu_pct=[0-9.]*' | cut -d= -f2
}

echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g'); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Xvfb $display (pid $xvfb); $seconds s of title menu per case"
echo
cases=(
  "launcher|SDL_VIDEODRIVER=x11 SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest"
  "opengl|SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=opengl"
  "software|SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software"
  "framebuffer|SDL_VIDEODRIVER=x11 SDL_FRAMEBUFFER_ACCELERATION=0"
  "dummy|SDL_VIDEODRIVER=dummy"
)
printf '%-12s %5s %10s %9s %9s %9s %9s\n' case vsync period_ms process% main% xvfb% floor%
: >"$scratch/menu.txt"
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  settings=${entry#*|}
  for vsync in 0 1; do
    at=$(load)
    x0=$(cpu_ticks "$xvfb")
    # shellcheck disable=SC2086
    line=$(env $settings SDL12COMPAT_SYNC_TO_VBLANK=$vsync \
      "$build/bench/talven_pacing" menu --seconds "$seconds" | grep '^RESULT mode=menu at=return')
    x1=$(cpu_ticks "$xvfb")
    period=$(echo "$line" | grep -o 'mean_ms=[0-9.]*' | cut -d= -f2)
    process=$(echo "$line" | grep -o ' cpu_pct=[0-9.]*' | cut -d= -f2)
    main=$(echo "$line" | grep -o 'main_cpu_pct=[0-9.]*' | cut -d= -f2)
    server=$(share "$x0" "$x1")
    # shellcheck disable=SC2086
    floor=$(floor_cpu $settings SDL12COMPAT_SYNC_TO_VBLANK=$vsync)
    printf '%-12s %5s %10s %9s %9s %9s %9s\n' "$name" "$vsync" "$period" "$process" "$main" "$server" "$floor"
    echo "menu case=$name vsync=$vsync load=$at period_ms=$period cpu_pct=$process main_cpu_pct=$main" \
      "xvfb_pct=$server floor_cpu_pct=$floor" >>"$results"
    echo "$name $vsync $process $main" >>"$scratch/menu.txt"
  done
done
echo
echo "with vsync / without (process and main thread; goal <= 0.20 for the process):"
awk '{ p[$1 "," $2] = $3; m[$1 "," $2] = $4; if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 } }
  END { for (i = 1; i <= n; ++i) { c = order[i]
    printf "%-12s process %.3f  main %.3f  %s\n", c, p[c ",1"] / p[c ",0"], m[c ",1"] / m[c ",0"],
           (p[c ",1"] / p[c ",0"] <= 0.2 ? "meets the goal" : "misses the goal") } }' "$scratch/menu.txt"

echo
echo "real binary, launcher settings, CPU over $seconds s after 1 s of start-up:"
for vsync in 0 1; do
  at=$(load)
  (cd "$scratch" && exec env SDL_VIDEODRIVER=x11 SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest \
    SDL12COMPAT_SYNC_TO_VBLANK=$vsync "$build/talven" >/dev/null 2>&1) &
  game=$!
  sleep 1
  g0=$(cpu_ticks "$game"); x0=$(cpu_ticks "$xvfb")
  sleep "$seconds"
  g1=$(cpu_ticks "$game"); x1=$(cpu_ticks "$xvfb")
  kill -TERM "$game"
  wait "$game" || true
  process=$(share "$g0" "$g1")
  server=$(share "$x0" "$x1")
  floor=$(floor_cpu SDL_VIDEODRIVER=x11 SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest \
    SDL12COMPAT_SYNC_TO_VBLANK=$vsync)
  echo "vsync $vsync: talven $process%, Xvfb $server%; its floor in the same settings $floor%"
  echo "binary vsync=$vsync load=$at cpu_pct=$process xvfb_pct=$server floor_cpu_pct=$floor" >>"$results"
done

echo
echo "play loop in the launcher's window, $play_frames frames each:"
for vsync in 0 1; do
  at=$(load)
  env SDL_VIDEODRIVER=x11 SDL12COMPAT_WINDOW_SCALING=3 SDL12COMPAT_SCALE_METHOD=nearest \
    SDL12COMPAT_SYNC_TO_VBLANK=$vsync "$build/bench/talven_pacing" play --frames "$play_frames" |
    grep '^RESULT' >"$scratch/play.txt"
  sed "s/^RESULT/vsync $vsync:/" "$scratch/play.txt"
  sed "s/^RESULT/play vsync=$vsync load=$at/" "$scratch/play.txt" >>"$results"
done
python3 "$root/scripts/lib/perf_tables.py" "$build/bench-results" >"$build/bench-results/tables.md"
echo "== the notes' tables are in $build/bench-results/tables.md;" \
  "python3 scripts/lib/perf_tables.py $build/bench-results --update docs/PERFORMANCE.md puts them there"
