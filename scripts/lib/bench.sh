# shellcheck shell=bash
# What the benchmark scripts (scripts/power.sh, menu_cpu.sh, pacing.sh,
# startup.sh) share. Sourced from the repository's root.

# bench_build TARGET...: sets everything up and builds the targets in the
# normal flavour of scripts/build.sh, in build/ unless BUILD_DIR says
# otherwise; sets build.
bench_build() {
  scripts/setup.sh
  build=$(realpath -m "${BUILD_DIR:-build}")
  cmake -S . -B "$build" -DTALVEN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@" >/dev/null
}

# start_xvfb FOLDER: starts Xvfb (1280x1024, 24 bits) on a display number it
# picks itself, its log and that number in FOLDER; sets xvfb (its process id)
# and display (":N"). Ends the script when no display comes up in 10 s.
start_xvfb() {
  # Started again in the same folder, the number a previous server wrote
  # would be read before this one's redirection empties the file.
  rm -f "$1/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb=$!
  local waited=0
  until [ -s "$1/display" ]; do
    if [ "$waited" -ge 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      echo "Xvfb did not start a display: $(tail -n 1 "$1/xvfb.log")" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # shellcheck disable=SC2034  # for the benchmark script that called this
  display=":$(head -n 1 "$1/display")"
}

# stop_xvfb: ends the Xvfb of start_xvfb, if there is one.
stop_xvfb() {
  if [ -n "${xvfb:-}" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  fi
}
