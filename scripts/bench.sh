#!/usr/bin/env bash
# Frame benchmarks beside their floors, then instructions per frame from
# callgrind for the same scenes. One command:
#   scripts/bench.sh            # full run (a few minutes)
#   scripts/bench.sh --quick    # one repetition, short runs (a quick look)
#   --no-callgrind / --no-bench leave out one of the two parts.
# Extra arguments after the options go to talven_bench (e.g. a filter:
# --benchmark_filter=board-35). Results are also kept in build/bench-results/,
# and the tables of docs/PERFORMANCE.md are written from them. BUILD_DIR=DIR
# builds and measures in DIR instead of build/.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=5
min_time=0.1
callgrind=1
bench=1
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) repetitions=1; min_time=0.05; shift ;;
    --no-callgrind) callgrind=0; shift ;;
    --no-bench) bench=0; shift ;;
    *) break ;;
  esac
done

scripts/setup.sh
# The normal flavour of scripts/build.sh, in build/ unless BUILD_DIR says otherwise.
build=$(realpath -m "${BUILD_DIR:-build}")
cmake -S . -B "$build" -DTALVEN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target talven_bench talven_frames talven_calls >/dev/null

results=$build/bench-results
mkdir -p "$results"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== machine"
echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g'); load average: $(cut -d' ' -f1-3 /proc/loadavg)" |
  tee "$results/machine.txt"

if [ "$bench" -eq 1 ]; then
  echo "== talven_bench (repetitions $repetitions, min time ${min_time}s, random interleaving)"
  "$build/bench/talven_bench" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving="$([ "$repetitions" -gt 1 ] && echo true || echo false)" \
    --benchmark_report_aggregates_only="$([ "$repetitions" -gt 1 ] && echo true || echo false)" \
    --benchmark_min_time="$min_time" "$@" | tee "$results/bench.txt"
fi

# tables: the notes' tables from this run's results, in $results/tables.md.
tables() {
  python3 scripts/lib/perf_tables.py "$results" >"$results/tables.md"
  echo "== the notes' tables are in $results/tables.md;" \
    "python3 scripts/lib/perf_tables.py $results --update docs/PERFORMANCE.md puts them there"
}

[ "$callgrind" -eq 1 ] || { tables; exit 0; }

echo "== callgrind: instructions per frame (100 frames of each; only talven_measured_frames counted)"
frames=100
scenes=(board-0 board-5 board-10 board-15 board-20 board-25 board-30 board-35 trembling-35 dissolve menu present play-35)
jobs=()
for scene in "${scenes[@]}"; do
  for mode in ours direct; do jobs+=("$scene $mode"); done
done
jobs+=("present memcpy")
rm -f "$results"/*.callgrind
run_one() {  # scene mode: one callgrind run of talven_frames
  valgrind --tool=callgrind --collect-atstart=no --toggle-collect=talven_measured_frames \
    --callgrind-out-file="$results/$1.$2.callgrind" "$build/bench/talven_frames" "$1" "$2" "$frames" \
    >"$results/$1.$2.log" 2>&1 || echo "callgrind run of $1 $2 failed, see $results/$1.$2.log" >&2
}
export -f run_one
export results frames build
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'run_one "$@"' _
instructions() {  # scene mode -> instructions per frame
  local file="$results/$1.$2.callgrind"
  [ -s "$file" ] || { echo 0; return; }
  awk -v frames="$frames" '/^totals:/ { printf "%.0f", $2 / frames }' "$file"
}
# The direct runs' own list walking (IssueDirectly's self cost), to take out of
# the floor: what is left is SDL's work alone.
walking() {  # scene -> instructions per frame spent in IssueDirectly itself
  local file="$results/$1.direct.callgrind"
  [ -s "$file" ] || { echo 0; return; }
  callgrind_annotate --threshold=100 "$file" 2>/dev/null |
    awk -v frames="$frames" '/direct_calls.cpp:IssueDirectly/ && !found { gsub(",", "", $1); printf "%.0f", $1 / frames; found = 1 }
      END { if (!found) printf "0" }'
}
copy=$(instructions present memcpy)
{
  printf '%-14s %12s %12s %7s %10s %8s %10s\n' scene ours_instr direct_instr ratio sdl_alone ratio_sdl x_memcpy
  for scene in "${scenes[@]}"; do
    ours=$(instructions "$scene" ours)
    direct=$(instructions "$scene" direct)
    walk=$(walking "$scene")
    awk -v s="$scene" -v o="$ours" -v d="$direct" -v w="$walk" -v c="$copy" 'BEGIN {
      a = d - w
      printf "%-14s %12d %12d %7.4f %10d %8.4f %10.2f\n", s, o, d, (d > 0 ? o / d : 0), a, (a > 0 ? o / a : 0), (c > 0 ? o / c : 0) }'
  done
  echo "floor/memcpy-frame: $copy instructions per frame"
  echo "ratio = ours / direct; sdl_alone = direct less the list walking of the direct run; ratio_sdl = ours / sdl_alone"
} | tee "$results/callgrind.txt"
tables
