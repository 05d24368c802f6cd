#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ (or
# $FUZZ_BUILD_DIR) and runs all three side by side for the given number of
# seconds each (default 1800). New inputs go to <build>/corpus/<target>/ (the
# committed seeds in fuzz/corpus/<target>/ are only read), crashes to
# <build>/artifacts/, each target's output to <build>/logs/<target>.log, their
# scratch working directories to <build>/tmp/.
# Fails when any target finds a crash, a leak, a hang or a broken property.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
root=$PWD
# SDL keeps a few allocations until the process ends; the suppressions
# name them, and only the slow unwinder sees through SDL's frames to match
# them (the same defaults as scripts/test.sh's).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}
dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=${FUZZ_CC:-clang} CXX=${FUZZ_CXX:-clang++} \
  cmake -S fuzz -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_autosave fuzz_hiscore fuzz_text >/dev/null

# Longest useful input of each target: the autosave target plays at most 400
# frames after its 64-byte image.
declare -A max_len=([autosave]=512 [hiscore]=64 [text]=512)

mkdir -p "$dir/logs" "$dir/artifacts"
# The targets' scratch directories; a crash leaves its own behind.
rm -rf "$dir/tmp"
mkdir -p "$dir/tmp"
export TMPDIR=$dir/tmp
pids=()
for target in autosave hiscore text; do
  mkdir -p "$dir/corpus/$target"
  "$dir/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
    "$dir/corpus/$target" "$root/fuzz/corpus/$target" >"$dir/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
index=0
for target in autosave hiscore text; do
  log=$dir/logs/$target.log
  if wait "${pids[$index]}"; then
    runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1 || true)
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    echo "fuzz_$target: ${runs:-no summary} (${cov:-no coverage line})"
  else
    status=1
    echo "fuzz_$target FAILED (log $log):"
    grep -E 'ERROR|SUMMARY|property broken|Test unit written|runtime error' "$log" | head -20 || true
  fi
  index=$((index + 1))
done
exit $status
