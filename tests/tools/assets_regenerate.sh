#!/bin/sh
# The committed pictures and sounds are exactly what our generators make.
# usage: assets_regenerate.sh MAKE_PICTURES MAKE_SOUNDS DATA_DIR
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$1" "$out"
"$2" "$out"
status=0
for made in "$out"/*; do
  name=$(basename "$made")
  if ! cmp -s "$made" "$3/$name"; then
    echo "data/$name differs from what the generator makes"
    status=1
  fi
done
for kept in "$3"/*; do
  [ -e "$out/$(basename "$kept")" ] || { echo "data/$(basename "$kept") is made by no generator"; status=1; }
done
[ $status -eq 0 ] && echo "all $(find "$out" -mindepth 1 -maxdepth 1 | wc -l) asset files regenerate identically"
exit $status
