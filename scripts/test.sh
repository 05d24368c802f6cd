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
# is listed as skipped with its reason ("Not Run" / "Skipped"), never as
# passed. Arguments go to both ctest runs (say, -L fast, or -R launchers);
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

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
status=0
echo "== the C++ suites under AddressSanitizer and UBSan (build-sanitize/)"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" "$@" || status=1
echo "== the C++ suites, the checks and the walks (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" "$@" || status=1
exit "$status"
