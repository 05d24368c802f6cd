#!/usr/bin/env bash
# The skip reasons that scripts/test.sh prints (scripts/lib/skip_reasons.sh,
# given as $1) from a CTest log made here in CTest's and GoogleTest's own
# formats: every skipped test's whole reason, also one of several lines (a
# check's, or GoogleTest's quoting a program's output after "output:"), one
# line per test, in order of name; passing tests' output and GoogleTest's
# summary lines are no reasons; no skipped test, no heading.
set -euo pipefail
# shellcheck source=scripts/lib/skip_reasons.sh
source "$1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-skip-reasons-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
log=$scratch/LastTest.log

# test_output N NAME LINE...: one test's part of the log, as CTest writes it.
test_output() {
  local number=$1 test=$2
  shift 2
  printf '%s/9 Testing: %s\n%s/9 Test: %s\nCommand: "/bin/true"\nDirectory: /src\n' \
    "$number" "$test" "$number" "$test"
  printf '"%s" start time: Jan 03 07:52 UTC\nOutput:\n%s\n' "$test" '----------------------------------------------------------'
  printf '%s\n' "$@"
  printf '<end of output>\nTest time =   0.01 sec\n%s\nTest Passed.\n' '----------------------------------------------------------'
}

{
  test_output 1 52-apt-install '52-apt-install: SKIPPED: installs the package system-wide, only where CI=true'
  test_output 2 Unwritable.OnAReadOnlyBindMount 'Running main() from ./googletest/src/gtest_main.cc' \
    '[ RUN      ] Unwritable.OnAReadOnlyBindMount' \
    '/src/tests/reliability/hostile_dir_test.cpp:255: Skipped' \
    'no private mount namespace here (unshare -r: exit status 1, output:' \
    'unshare: write failed /proc/self/uid_map: Operation not permitted' \
    '; )' \
    '[  SKIPPED ] Unwritable.OnAReadOnlyBindMount (3 ms)' \
    '[  SKIPPED ] 1 test, listed below:' '[  SKIPPED ] Unwritable.OnAReadOnlyBindMount'
  test_output 3 Buttons.Quiet '[ RUN      ] Buttons.Quiet' '[       OK ] Buttons.Quiet (0 ms)' '[  PASSED  ] 1 test.'
  test_output 4 11-lint '11-lint: ok: shellcheck: 44 shell scripts are clean' \
    '11-lint: SKIPPED: npm cannot reach its registry http://127.0.0.1:9/ (reason:' \
    'connect ECONNREFUSED 127.0.0.1:9)'
  test_output 5 Sound.Disk '/src/tests/devices/sound_test.cpp:428: Skipped' \
    'this SDL has no disk audio driver: disk not available' '[  SKIPPED ] Sound.Disk (0 ms)'
} >"$log"

expected='Why tests were skipped:
  11-lint: npm cannot reach its registry http://127.0.0.1:9/ (reason: connect ECONNREFUSED 127.0.0.1:9)
  52-apt-install: installs the package system-wide, only where CI=true
  Sound.Disk: this SDL has no disk audio driver: disk not available
  Unwritable.OnAReadOnlyBindMount: no private mount namespace here (unshare -r: exit status 1, output: unshare: write failed /proc/self/uid_map: Operation not permitted ; )'
printed=$(skip_reasons "$log")
if [ "$printed" != "$expected" ]; then
  echo "FAIL: the reasons printed are
$printed
instead of
$expected" >&2
  exit 1
fi

test_output 1 Buttons.Quiet '[       OK ] Buttons.Quiet (0 ms)' >"$log"
printed=$(skip_reasons "$log")
[ -z "$printed" ] || { echo "FAIL: with no test skipped it printed: $printed" >&2; exit 1; }
printed=$(skip_reasons "$scratch/no such log")
[ -z "$printed" ] || { echo "FAIL: without a log it printed: $printed" >&2; exit 1; }
echo "every skip reason is printed whole, one line per test"
