#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole suite twice (a normal
# build and an AddressSanitizer + UndefinedBehaviorSanitizer build), then the
# checks under scripts/checks/ (end to end, packaging, fuzzing, ...), in order.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}

for flavour in normal sanitize; do
  echo "== $flavour build"
  scripts/build.sh "$flavour"
  dir=build; [ "$flavour" = sanitize ] && dir=build-sanitize
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
done

export BUILD_DIR=$PWD/build SANITIZE_BUILD_DIR=$PWD/build-sanitize
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check" .sh)"
  bash "$check"
done
