#!/usr/bin/env bash
# Builds the frame renderer, draws typical frames of the game with the
# pictures in data/ and writes them as PNGs, doubled in size with crisp
# pixels, under docs/frames/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh normal

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
build/tools/render_frames "$frames" >/dev/null

mkdir -p docs/frames
for bmp in "$frames"/*.bmp; do
  png="docs/frames/$(basename "$bmp" .bmp).png"
  # No time stamps in the PNGs: the same frames give the same files.
  convert "$bmp" -filter point -resize 200% -strip -define png:exclude-chunks=date,time "$png"
  echo "$png"
done
