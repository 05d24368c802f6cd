#!/usr/bin/env bash
# The installed launcher's first frame in a window (under Xvfb): time from
# the launcher's exec to the end of the game's first SDL_Flip, over RUNS
# launches (20 by default), for
#   launcher         as a player starts it: SDL_AUDIODRIVER as this machine's
#                    session leaves it (unset: no sound server named)
#   launcher-silent  with SDL's silent driver preset (SDL_AUDIODRIVER=dummy)
#   game             the bare game, silent driver, the launchers' window and
#                    presentation settings
# and what reached stderr in the launcher's last run. On a machine without a sound card the first two are the
# comparison that matters (goal: within 1.2x). One command:
#   scripts/launcher_startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven talven_launch talven_first_frame

runs=${RUNS:-20}
scratch=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
mkdir -p "$scratch/home" "$scratch/bare"
ln -s "$PWD/data" "$scratch/bare/data"
start_xvfb "$scratch"
launch=$build/bench/talven_launch
shim=$build/bench/libtalven_first_frame.so
# What the game gets in every case: the player's session, bar sound.
session=(env -i PATH=/usr/bin:/bin HOME="$scratch/home" DISPLAY="$display" TALVEN_EXIT_AT_FIRST_FRAME=1
  LD_PRELOAD="$shim")

# measure NAME COMMAND...: runs COMMAND $runs times; prints the median, least
# and most of exec_to_flip_ms, and the number of other stderr lines of the
# last run.
measure() {
  local label=$1
  shift
  : >"$scratch/first.txt"
  for _ in $(seq "$runs"); do
    (cd "$scratch/bare" && "$@" >/dev/null 2>"$scratch/err.txt") || true
    grep '^FIRST_FRAME' "$scratch/err.txt" >>"$scratch/first.txt" ||
      { echo "$label: no frame: $(cat "$scratch/err.txt")" >&2; exit 1; }
  done
  local other
  other=$(grep -vc '^FIRST_FRAME' "$scratch/err.txt" || true)
  grep -o 'exec_to_flip_ms=[0-9.]*' "$scratch/first.txt" | cut -d= -f2 | sort -n | awk -v name="$label" -v other="$other" '
    { a[NR] = $1 }
    END { printf "%-16s median %7.1f ms  min %7.1f  max %7.1f  (last run: %s other stderr lines)\n", name,
          (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2), a[1], a[NR], other }'
}

echo "nproc: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg); $runs launches each; Xvfb $display"
if [ -d /dev/snd ]; then echo "sound devices: $(echo /dev/snd/*)"; else echo "no /dev/snd"; fi
measure launcher "${session[@]}" "$launch" "$scratch/prefix/games/talven"
cp "$scratch/err.txt" "$scratch/launcher-err.txt"
measure launcher-silent "${session[@]}" SDL_AUDIODRIVER=dummy "$launch" "$scratch/prefix/games/talven"
# The bare game with the launchers' window and presentation settings.
mapfile -t presentation < <(
  # shellcheck source=packaging/game_runner.sh
  . packaging/game_runner.sh && runner_present_path && env | grep -E '^(XCOMPOSEFILE|SDL_RENDER_DRIVER|SDL_FRAMEBUFFER_ACCELERATION)='
)
measure game "${session[@]}" "${presentation[@]}" SDL_AUDIODRIVER=dummy SDL12COMPAT_WINDOW_SCALING=3 \
  SDL12COMPAT_SCALE_METHOD=nearest SDL12COMPAT_SYNC_TO_VBLANK=1 "$launch" "$build/talven"
echo "stderr of the launcher's last run, as a player sees it (FIRST_FRAME is the measurement's own):"
sed 's/^/  /' "$scratch/launcher-err.txt"
