#!/usr/bin/env bash
# Sets everything up, builds the game twice (scripts/build.sh normal and
# sanitize) and runs every test through CTest:
#  1. the C++ suites of the AddressSanitizer + UndefinedBehaviorSanitizer
#     build (ctest --test-dir build-sanitize);
#  2. everything in the normal build (ctest --test-dir build): its C++ suites,
#     every check of scripts/checks/ and every part of the end-to-end walks
#     in tests/e2e/, side by side where they do not clash (cmake/checks.cmake
#     says how each is registered; each check's header says what it checks).
# Each run ends with CTest's summary and timings; a check that cannot run here
# is listed as skipped ("Skipped"), never as passed, and its reason follows
# the summary. Arguments go to both ctest runs (say, -L fast, or -R launchers);
# CTEST_PARALLEL_LEVEL sets how many tests run at once (all cores by default).
#
# The sanitizer build registers no checks: they test what is installed,
# packaged and played, for which the normal build's program is the one that
# ships.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

for flavour in normal sanitize; do
  echo "== the $flavour build"
  scripts/build.sh "$flavour"
done

# shellcheck source=scripts/lib/skip_reasons.sh
source scripts/lib/skip_reasons.sh

# run_ctest DIR ARGS...: ctest over DIR, its output also in DIR/ctest.log;
# adds what it counted to the totals.
total=0 failed=0 skipped=0 status=0
run_ctest() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@" |
    tee "$dir/ctest.log" || status=1
  local counted
  counted=$(sed -n 's/^.* tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$dir/ctest.log")
  if [ -n "$counted" ]; then
    failed=$((failed + ${counted% *}))
    total=$((total + ${counted#* }))
    skipped=$((skipped + $(grep -c '^[[:space:]]*[0-9]* - .* (Skipped)$' "$dir/ctest.log" || true)))
  fi
  skip_reasons "$dir/Testing/Temporary/LastTest.log"
}

echo "== the C++ suites under AddressSanitizer and UBSan (build-sanitize/)"
run_ctest build-sanitize "$@"
echo "== the C++ suites, the checks and the walks (build/)"
run_ctest build "$@"
# Both runs together, in one line.
echo "scripts/test.sh: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
exit "$status"
