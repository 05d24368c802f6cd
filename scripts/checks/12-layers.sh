#!/usr/bin/env bash
# labels: fast lint
# The game's five layers include only downwards: model <- persistence <-
# presentation <- devices <- flow. A file in a layer may include its own layer
# and those before it in that order, never one after it, and never the test
# and tool folders (harness/, tests/, tools/, bench/, fuzz/), which may
# include any layer. Every C++ file of a layer is read for its includes of
# another folder of the repository; system and library headers are left
# alone. Fails listing each include that points upwards or out of the game.
# With a folder as its argument it checks that tree instead of the
# repository (its own test runs it on small trees made for the purpose).
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
name=12-layers

layers=(model persistence presentation devices flow)
support=(harness tests tools bench fuzz web)

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

is_support() {
  local folder
  for folder in "${support[@]}"; do
    [ "$folder" = "$1" ] && return 0
  done
  return 1
}

checked=0
wrong=0
for layer in "${layers[@]}"; do
  [ -d "$root/$layer" ] || continue
  own=$(rank_of "$layer")
  while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    relative=${file#"$root"/}
    # "<line>:<included path>" for every include of a path with a folder.
    while IFS=: read -r line included; do
      folder=${included%%/*}
      target=$(rank_of "$folder")
      if [ "$target" -gt "$own" ]; then
        echo "$name: FAIL: $relative:$line includes $included:" \
          "$layer/ may include only ${layers[*]:0:own+1}" >&2
        wrong=$((wrong + 1))
      elif [ "$target" -lt 0 ] && is_support "$folder"; then
        echo "$name: FAIL: $relative:$line includes $included:" \
          "the game does not include $folder/" >&2
        wrong=$((wrong + 1))
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]+/[^">]+[">]' "$file" |
      sed -E 's@^([0-9]+):[^"<]*["<]([^">]+)[">].*@\1:\2@')
  done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
done

if [ "$checked" -eq 0 ]; then
  echo "$name: FAIL: no C++ file found under ${layers[*]} in $root" >&2
  exit 1
fi
if [ "$wrong" -gt 0 ]; then
  echo "$name: FAIL: $wrong include(s) against the layer order ${layers[*]}" >&2
  exit 1
fi
echo "$name: ok: $checked files of ${layers[*]} include only their own layer and those before it"
