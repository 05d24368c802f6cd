#!/usr/bin/env bash
# labels: lint
# The C++ suites' test names stay put: the same in two builds, and none of
# them a parameter's bytes. A parameterised suite without a name generator
# gets names from GoogleTest's dump of each parameter, padding bytes and all,
# which differ from build to build and cannot be picked with -R or compared
# between runs. It lists the tests of the normal build ($BUILD_DIR, build/
# by default) and of a second one ($OTHER_BUILD_DIR, build-sanitize/ by
# default, which scripts/test.sh builds before the checks run), the checks
# left out (the sanitizer build registers none), and fails naming every test
# that only one of them has, or whose name is a byte dump. Without the second
# build only the byte dumps are looked for, and the check says so.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh

require_build CTestTestfile.cmake
other=${OTHER_BUILD_DIR:-$PWD/build-sanitize}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# list_tests DIR: the names of the build's C++ tests, sorted.
list_tests() {
  ctest --test-dir "$1" -N -LE check | sed -n 's/^ *Test *#[0-9]*: //p' | LC_ALL=C sort
}

list_tests "$BUILD_DIR" >"$scratch/first"
[ -s "$scratch/first" ] || fail "ctest lists no C++ test in $BUILD_DIR"
if grep -q -- '-byte object <' "$scratch/first"; then
  fail "test names made of a parameter's bytes, which change from build to build (give the suite a name generator):
$(grep -- '-byte object <' "$scratch/first")"
fi
ok "$(wc -l <"$scratch/first") test names in $BUILD_DIR, none of them a parameter's bytes"

if [ ! -f "$other/CMakeCache.txt" ]; then
  note "no second build in $other (scripts/build.sh sanitize makes one): names not compared"
  exit 0
fi
list_tests "$other" >"$scratch/second"
if ! cmp -s "$scratch/first" "$scratch/second"; then
  fail "the test names of $BUILD_DIR (<) and $other (>) differ (a stale build? rebuild both):
$(diff "$scratch/first" "$scratch/second" | grep '^[<>]')"
fi
ok "the same test names in $other"
