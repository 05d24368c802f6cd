#!/usr/bin/env bash
# The fast suite once more as an ordinary user, so that no case comes to need
# root: run as root (as in CI), it runs a copy of $BUILD_DIR as "nobody". The
# copy's tests still read the game, the shims and data/ where the build and the
# repository lie, so when nobody cannot reach those, the sources are copied and
# built anew as nobody in the scratch folder instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
BUILD_DIR=${BUILD_DIR:-$repo/build}
name=15-ordinary-user

if [ "$(id -u)" -ne 0 ]; then
  echo "$name: the suite already ran as $(id -un), an ordinary user"
  exit 0
fi
command -v setpriv >/dev/null || { echo "$name: FAIL: setpriv is missing" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$scratch" TMPDIR="$scratch/tmp" "$@"
}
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
    { tail -n 40 "$scratch/build.log" >&2; echo "$name: FAIL: nobody's build failed" >&2; exit 1; }
fi
(cd "$build" && as_nobody ctest -L fast --output-on-failure -j "$(nproc)") >"$scratch/ctest.log" 2>&1 || {
  cat "$scratch/ctest.log" >&2
  echo "$name: FAIL: the fast suite failed for an ordinary user" >&2
  exit 1
}
grep -E 'tests passed|Skipped|\*\*\*Skipped' "$scratch/ctest.log" | sed "s/^/$name:   /"
echo "$name: ok: the fast suite passes as nobody ($how)"
