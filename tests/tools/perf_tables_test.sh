#!/usr/bin/env bash
# The performance notes' table writer (scripts/lib/perf_tables.py, given as
# $1) on results of its own: a floor and the efficient game in one round of
# headless play. The efficient row must give its CPU beside its ratio to the
# floor and its frames as timed at the ends of its sleeps (never the gaps
# between its flips, which only changed frames make), the goals must judge
# that ratio, a table without results must be left as it stands, and a
# second update must change nothing.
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

cp "$scratch/doc.md" "$scratch/first.md"
python3 "$tables" "$scratch/results" --update "$scratch/doc.md" 2>/dev/null
cmp -s "$scratch/doc.md" "$scratch/first.md" || fail "a second update changed the notes: $(diff "$scratch/first.md" "$scratch/doc.md")"

if [ ${#problems[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "perf_tables: the efficient row, the goals, a table without results and a second update as they should be"
