#!/usr/bin/env bash
# The performance notes' table writer (scripts/lib/perf_tables.py, given as
# $1) on results of its own: a floor and the efficient game in one round of
# headless play. The efficient row must give its CPU beside its ratio to the
# floor and its frames as timed at the ends of its sleeps (never the gaps
# between its flips, which only changed frames make), the goals must judge
# that ratio, a table without results must be left as it stands, and a
# second update must change nothing. The pacing, start-up and menu-CPU tables
# must give each figure beside its ratio to its floor, and the load.
set -euo pipefail
tables=$1
# What went wrong, said at the end, all of it.
problems=()
fail() { problems+=("$*"); }

# A measurement line of scripts/power.sh: CASE CPU, then fields of the RESULT.
measurement() {
  echo "round=1 setting=headless scene=play case=$1 load=2.5 RESULT cpu_pct=$2 wakeups_per_s=40.0" \
    "threads=3 rss_kb=14336 flips_per_s=$3 period_mean_ms=$4 period_p99_ms=61.00 return_max_ms=$5" \
    "return_over_62=$6 frame_mean_ms=60.0001 frame_max_ms=60.90 sleeps_per_s=16.6 oversleep_mean_ms=0.100" \
    "THREAD talven cpu_pct=0.1 wakeups_per_s=16.7"
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-perf-tables-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/results"
{
  measurement floor 0.50 16.6 60.0000 60.20 0
  # Efficient play flips 7 of its 16.7 frames a second: gaps of up to 180 ms.
  measurement efficient 0.60 7.0 137.0000 180.00 38
} >"$scratch/results/power-results.txt"
# scripts/pacing.sh: the exact loops, then the floors' CPU.
cat >"$scratch/results/pacing.txt" <<'RESULTS'
pacing=exact load=7.5 RESULT mode=play at=call frames=1000 median_ms=59.9 p99_ms=61.5 max_ms=62.3 mean_ms=60.0600 drift_ms=+0.0600 over62=1 cpu_pct=1.5 main_cpu_pct=1.4
pacing=exact load=7.5 RESULT mode=play at=return frames=1000 median_ms=59.9 p99_ms=61.5 max_ms=62.3 mean_ms=60.0700 drift_ms=+0.0700 over62=1 cpu_pct=1.5 main_cpu_pct=1.4
pacing=floor load=8.0 mode=play RESULT cpu_pct=0.50 wakeups_per_s=38.0 period_mean_ms=60.0000 period_median_ms=60.0 period_p99_ms=60.4 period_max_ms=60.5 return_over_62=0
RESULTS
# scripts/startup.sh: launches of the game and its floor in turn, then a session.
cat >"$scratch/results/startup.txt" <<'RESULTS'
program=game load=3.0 FIRST_FRAME exec_to_flip_ms=12.00 exec_to_preload_ms=8.00 maxrss_kb=15000
program=floor load=3.1 FIRST_FRAME exec_to_flip_ms=9.00 exec_to_preload_ms=7.00 maxrss_kb=14000
program=game load=3.2 FIRST_FRAME exec_to_flip_ms=20.00 exec_to_preload_ms=9.00 maxrss_kb=15200
program=floor load=3.3 FIRST_FRAME exec_to_flip_ms=11.00 exec_to_preload_ms=8.00 maxrss_kb=14200
program=game load=3.4 FIRST_FRAME exec_to_flip_ms=16.00 exec_to_preload_ms=8.50 maxrss_kb=15100
program=floor load=3.5 FIRST_FRAME exec_to_flip_ms=8.00 exec_to_preload_ms=7.50 maxrss_kb=14100
session: load=3.6 Elapsed (wall clock) time (h:mm:ss or m:ss): 0:06.15
session: load=3.6 Maximum resident set size (kbytes): 14692
session: load=3.6 Exit status: 0
RESULTS
# scripts/menu_cpu.sh: one case with and without vsync, the real binary, the play loop.
cat >"$scratch/results/menu-cpu.txt" <<'RESULTS'
menu case=software vsync=0 load=9.0 period_ms=2.0 cpu_pct=40.0 main_cpu_pct=18.0 xvfb_pct=6.0 floor_cpu_pct=5.0
menu case=software vsync=1 load=9.5 period_ms=16.0 cpu_pct=6.0 main_cpu_pct=3.0 xvfb_pct=2.0 floor_cpu_pct=8.0
binary vsync=1 load=9.7 cpu_pct=25.0 xvfb_pct=2.0 floor_cpu_pct=20.0
play vsync=1 load=9.9 mode=play at=call frames=300 median_ms=60.0 p99_ms=61.0 max_ms=61.5 mean_ms=60.3000 drift_ms=+0.3 over62=0 cpu_pct=8.0 main_cpu_pct=2.5
RESULTS
cat >"$scratch/doc.md" <<'DOC'
# Notes
<!-- begin: power-headless -->
<!-- end: power-headless -->
<!-- begin: power-goals -->
an old goals table
<!-- end: power-goals -->
<!-- begin: bench-time -->
an old frame table
<!-- end: bench-time -->
<!-- begin: pacing -->
<!-- end: pacing -->
<!-- begin: startup -->
<!-- end: startup -->
<!-- begin: menu-cpu -->
<!-- end: menu-cpu -->
DOC

python3 "$tables" "$scratch/results" --update "$scratch/doc.md" 2>"$scratch/err" ||
  fail "the update failed: $(cat "$scratch/err")"
row=$(grep -m1 '^| game, efficient |' "$scratch/doc.md" || true)
case $row in
  "| game, efficient | 0.60 | 1.20 | "*) ;;
  *) fail "the efficient row does not give CPU 0.60 beside 1.20 x floor: $row" ;;
esac
case $row in
  *"| 60.0001 | - | 60.90 | - |"*) ;;
  *) fail "the efficient row does not give its frames as its sleeps end (60.0001, 60.90, none counted at flips): $row" ;;
esac
case $row in
  *180* | *137* | *"| 38 |"*) fail "the efficient row shows the gaps between its flips as frames: $row" ;;
esac
grep -qx '| headless play: CPU at most 1.25 x floor | 1.200 | met |' "$scratch/doc.md" ||
  fail "the goals do not judge the CPU ratio 1.200: $(grep 'CPU at most 1.25' "$scratch/doc.md")"
grep -q 'an old goals table' "$scratch/doc.md" && fail "the goals table was not replaced"
grep -qx 'an old frame table' "$scratch/doc.md" || fail "the frame table, without results, was not left as it stood"
grep -q 'no results for the table bench-time' "$scratch/err" || fail "the missing frame results were not said: $(cat "$scratch/err")"

# expect_row PREFIX ROW WHAT: the notes hold ROW exactly, found by its PREFIX.
expect_row() {
  grep -qxF -- "$2" "$scratch/doc.md" || fail "$3: $(grep -F -- "$1" "$scratch/doc.md" || echo no such row)"
}
expect_row '| game, exact, play |' '| game, exact, play | 1000 | 60.0600 | 1.0010 | 59.9 | 61.5 | 62.3 | 1 | 1.5 | 3.00 | 1.4 | 7.5 |' \
  "the exact play row does not give its mean beside 60 ms (1.0010), its CPU beside the floor's (3.00) and its load"
expect_row '| floor, play |' '| floor, play | - | 60.0000 | 1.0000 | 60.0 | 60.4 | 60.5 | 0 | 0.50 |   | - | 8.0 |' \
  "the play floor's row is not as measured"
expect_row '| game | 3 |' '| game | 3 | 8.50 (8.00-9.00) | 16.00 (12.00-20.00) | 1.78 | 15100 (15000-15200) | 1.07 | 3.00-3.40 |' \
  "the game's start-up row does not give medians, ranges, ratios to the floor's medians (16/9, 15100/14100) and loads"
grep -qF 'peak resident memory 14692 KiB, wall 0:06.15, exit status 0, load 3.6.' "$scratch/doc.md" ||
  fail "the whole session is not given as measured: $(grep -F 'Whole session' "$scratch/doc.md")"
expect_row '| software | 1 |' '| software | 1 | 16.0 | 6.0 | 8.0 | 0.75 | 3.0 | 2.0 | 0.150 | 9.5 |' \
  "the menu row with vsync does not give its CPU against its floor (0.75) and against itself without vsync (0.150)"
expect_row '| real binary' '| real binary, launcher settings | 1 | - | 25.0 | 20.0 | 1.25 | - | 2.0 | - | 9.7 |' \
  "the real binary's row, whose run without vsync is missing, is not as measured"
expect_row '| 1 | call |' '| 1 | call | 300 | 60.3000 | 1.0050 | 61.0 | 61.5 | 0 | 8.0 | 2.5 | 9.9 |' \
  "the play loop in a window is not given beside 60 ms (1.0050)"

cp "$scratch/doc.md" "$scratch/first.md"
python3 "$tables" "$scratch/results" --update "$scratch/doc.md" 2>/dev/null
cmp -s "$scratch/doc.md" "$scratch/first.md" || fail "a second update changed the notes: $(diff "$scratch/first.md" "$scratch/doc.md")"

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "perf_tables: the efficient row, the goals, the pacing, start-up and menu-CPU tables, a table without" \
  "results and a second update as they should be"
