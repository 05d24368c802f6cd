#!/usr/bin/env bash
# Start-up of the real binary, headless: time from its exec to the end of its
# first SDL_Flip (goal: 50 ms), over RUNS launches, and its peak resident
# memory, at the first frame and over a whole session (title menu, a new game
# played for about 100 frames, back to the menu, quit). Its floor, launched
# in turn with it: bench/floor.cpp, which starts SDL as the game does (the
# same subsystems, screen and audio device) and flips. One command:
#   scripts/startup.sh          # RUNS=20 by default
# The raw results stay in the build's bench-results/startup.txt, and the
# notes' table is written from them (scripts/lib/perf_tables.py).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven talven_floor talven_launch talven_first_frame press_shim

root=$PWD
runs=${RUNS:-20}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$root/data" "$scratch/data"
cd "$scratch"  # the game reads data/ and writes its saves here
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
shim=$build/bench/libtalven_first_frame.so
mkdir -p "$build/bench-results"
results=$build/bench-results/startup.txt
: >"$results"

echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g'); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  for program in game floor; do
    command=("$build/talven")
    [ "$program" = floor ] && command=("$build/bench/talven_floor" menu)
    load=$(cut -d' ' -f1 /proc/loadavg)
    TALVEN_EXIT_AT_FIRST_FRAME=1 LD_PRELOAD=$shim "$build/bench/talven_launch" "${command[@]}" \
      >/dev/null 2>"$scratch/launch.txt" || true
    if ! grep '^FIRST_FRAME' "$scratch/launch.txt" | sed "s/^/program=$program load=$load /" >>"$results"; then
      echo "a launch of the $program presented no frame:" >&2; cat "$scratch/launch.txt" >&2; exit 1
    fi
  done
done
for program in game floor; do
  echo "$program: first frame over $runs launches (ms from exec; maxrss in KiB):"
  for field in exec_to_preload_ms exec_to_flip_ms maxrss_kb; do
    grep "^program=$program " "$results" | grep -o "$field=[0-9.]*" | cut -d= -f2 | sort -n | awk -v name="$field" '
      { a[NR] = $1 }
      END { printf "%-20s min %8.2f  median %8.2f  max %8.2f\n", name, a[1],
            (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[NR] }'
  done
done

# A whole session through the press shim: L confirms "resume" (a new game, as
# there is no autosave), about 100 play frames, L leaves (autosave), right
# twice selects "quit", L confirms.
presses="3:10,103:10,106:6,108:6,110:10"
load=$(cut -d' ' -f1 /proc/loadavg)
timeout 60 /usr/bin/time -v env TALVEN_PRESSES=$presses LD_PRELOAD="$build/harness/libpress_shim.so" \
  "$build/talven" >/dev/null 2>"$scratch/time.txt" || true
grep -E 'Maximum resident set size|Elapsed \(wall clock\)|Exit status' "$scratch/time.txt" |
  sed 's/^\s*/session: /' >"$scratch/session.txt"
cat "$scratch/session.txt"
sed "s/^session:/session: load=$load/" "$scratch/session.txt" >>"$results"
cd "$root"
python3 scripts/lib/perf_tables.py "$build/bench-results" >"$build/bench-results/tables.md"
echo "== the notes' tables are in $build/bench-results/tables.md;" \
  "python3 scripts/lib/perf_tables.py $build/bench-results --update docs/PERFORMANCE.md puts them there"
