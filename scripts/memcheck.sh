#!/usr/bin/env bash
# Runs the real binary (build/talven, or $BUILD_DIR/talven) under valgrind
# memcheck, headless, in scratch directories, with scripted presses from the
# press shim: a whole session (a game played to its end, a new game with moves
# in every direction left and saved, that game resumed and left by Start, a
# quit from the menu), then the start-up failures of a missing picture (255)
# and of an audio device that cannot open (252). Fails on any memory error and
# on any leak definitely or possibly lost that tests/valgrind.supp does not
# name, and when a run does not end with its expected status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${BUILD_DIR:-$root/build}
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/build.sh normal >/dev/null
fi
binary=$build/talven
shim=$build/harness/libpress_shim.so
for file in "$binary" "$shim"; do
  [ -e "$file" ] || { echo "memcheck: $file is missing (build first)" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-memcheck-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
VALGRIND_ERROR=99  # apart from every status the game itself ends with

# run NAME EXPECTED_STATUS PRESSES [NAME=value ...]: the binary in $scratch/NAME
# under memcheck; its log is kept in $scratch/NAME.log and shown on failure.
run() {
  local name=$1 expected=$2 presses=$3
  shift 3
  local status=0
  (cd "$scratch/$name" &&
    env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TALVEN_VIRTUAL_TIME=1 LD_PRELOAD="$shim" TALVEN_PRESSES="$presses" "$@" \
      valgrind --tool=memcheck --error-exitcode=$VALGRIND_ERROR --leak-check=full \
        --show-leak-kinds=definite,possible --errors-for-leak-kinds=definite,possible \
        --track-origins=yes --num-callers=30 --suppressions="$root/tests/valgrind.supp" \
        --log-file="$scratch/$name.log" "$binary" </dev/null >"$scratch/$name.out" 2>&1) || status=$?
  local summary
  summary=$(grep -E 'ERROR SUMMARY' "$scratch/$name.log" | sed 's/^==[0-9]*== //')
  if [ "$status" -ne "$expected" ]; then
    echo "memcheck $name: status $status, expected $expected; $summary"
    cat "$scratch/$name.log" "$scratch/$name.out"
    return 1
  fi
  echo "memcheck $name: status $status as expected; $summary"
}

# A game whose first frame ends it: the player at (0, 0) carries element 0 and
# the next scroll brings the pair 1-2 down onto it; score 50, countdown 1.
ending_game() {
  printf '\x00\x00\x00\x00'                                   # cursor, carried, filler
  printf '\x00\x12'; printf '\x00%.0s' $(seq 33)              # board: (0, 1) holds 1-2
  printf '\x00'                                               # filler
  printf '\x32\x00\x00\x00\x00\x00\x00\x00'                   # score 50, best 0
  printf '\x01\x00\x46\x00\x01\x00\x00\x00'                   # countdown 1, interval 70, playing
  printf '\x00\x00\x00\x00\x00\x00\x00\x00'                   # sounds, message, fillers
}

status=0
mkdir "$scratch/session"
ln -s "$root/data" "$scratch/session/data"
ending_game >"$scratch/session/autosave.tvn"
[ "$(wc -c <"$scratch/session/autosave.tvn")" -eq 64 ] || { echo "memcheck: bad autosave image" >&2; exit 2; }
# Polls (one a frame): 3 resume; the game ends at once, 10 leaves it; 12 right
# and 14 confirm a new game; moves at 16 to 21; 30 leaves it (saved); 32
# resumes it; 33 moves; 40 Start leaves it (saved); 42 left and 44 quit.
run session 0 "3:10,10:11,12:6,14:10,16:6,17:0,18:2,19:4,20:13,21:15,30:11,32:10,33:6,40:8,42:2,44:10" ||
  status=1
best=$(od -An -tx1 "$scratch/session/hiscore.tvn" 2>/dev/null | tr -d ' \n' || true)
if [ "$best" != "3200000013973c5a" ]; then
  echo "memcheck session: the game did not end with the best score 50 (hiscore.tvn: '$best')"
  status=1
fi

mkdir -p "$scratch/no-font/data"
for file in "$root"/data/*; do
  [ "$(basename "$file")" = font.bmp ] || ln -s "$file" "$scratch/no-font/data/"
done
run no-font 255 "" || status=1

mkdir "$scratch/no-audio"
ln -s "$root/data" "$scratch/no-audio/data"
run no-audio 252 "" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent/talven-audio || status=1

exit $status
