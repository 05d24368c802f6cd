#!/usr/bin/env bash
# labels: root
# resources: build-dir
# (cmake --install and cpack write their manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The fast C++ suites once more as an ordinary user, so that no case comes to
# need root: run as root (as in CI), it runs a copy of $BUILD_DIR as "nobody"
# (skipped for any other user, whose own run of the suites shows it). The
# copy's tests still read the game, the shims and data/ where the build and the
# repository lie, so when nobody cannot reach those, the sources are copied and
# built anew as nobody in the scratch folder instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
# shellcheck source=scripts/lib/check.sh
source scripts/lib/check.sh
[ "$(id -u)" -eq 0 ] || skip "the suites already run as $(id -un), an ordinary user"
require_tools setpriv
require_build talven

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/tmp"

if as_nobody test -r "$repo/data/font.bmp" -a -x "$BUILD_DIR/talven"; then
  cp -a "$BUILD_DIR" "$scratch/build"
  build=$scratch/build
  how="a copy of $BUILD_DIR"
else
  git ls-files -z | tar --null -T - -cf - | (mkdir "$scratch/src" && cd "$scratch/src" && tar -xf -)
  build=$scratch/src/build
  how="the sources built anew by nobody (nobody cannot reach $repo)"
fi
chown -R nobody:nogroup "$scratch"
if [ "$build" = "$scratch/src/build" ]; then
  as_nobody cmake -S "$scratch/src" -B "$build" -DTALVEN_WERROR=ON -DTALVEN_BENCHMARKS=OFF >/dev/null
  as_nobody cmake --build "$build" -j "$(nproc)" >"$scratch/build.log" 2>&1 ||
    { tail -n 40 "$scratch/build.log" >&2; fail "nobody's build failed"; }
fi
# The checks (label check) are left out: they run in their own right.
(cd "$build" && as_nobody ctest -L fast -LE check --output-on-failure -j "$(nproc)") >"$scratch/ctest.log" 2>&1 || {
  cat "$scratch/ctest.log" >&2
  fail "the fast suite failed for an ordinary user"
}
grep -E 'tests passed|Skipped|\*\*\*Skipped' "$scratch/ctest.log" | sed "s/^/$name:   /"
ok "the fast suite passes as nobody ($how)"
