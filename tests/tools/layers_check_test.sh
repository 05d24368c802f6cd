#!/usr/bin/env bash
# The include-direction check (the script given as $1) on small trees made
# here: it passes includes downwards and within a layer, and fails, naming
# the file and line, on each include upwards or into a test folder.
set -euo pipefail
check=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A tree whose every include goes downwards or stays in its layer.
make_tree() {
  local tree=$1
  mkdir -p "$tree"/{model,persistence,presentation,devices,flow}
  printf '#pragma once\n#include <cstdint>\n' >"$tree/model/record.h"
  printf '#include "model/record.h"\n#include <SDL.h>\n' >"$tree/persistence/files.cpp"
  printf '#include "persistence/files.h"\n#include "model/record.h"\n' >"$tree/presentation/draw.cpp"
  printf '// #include "flow/entry.h" in a comment is no include\n#include "presentation/draw.h"\n' \
    >"$tree/devices/keys.cpp"
  printf '#include "devices/keys.h"\n  #  include "flow/entry.h"\n' >"$tree/flow/entry.cpp"
}

# expect_failure CASE FILE LINE TEXT: TEXT appended to FILE of a fresh tree
# makes the check fail and name FILE:LINE.
expect_failure() {
  local tree=$scratch/$1 output
  make_tree "$tree"
  printf '%s\n' "$4" >>"$tree/$2"
  if output=$(bash "$check" "$tree" 2>&1); then
    fail "$1: the check passed with '$4' in $2"
  elif ! grep -qF "$2:$3 includes" <<<"$output"; then
    fail "$1: the check failed without naming $2:$3: $output"
  fi
}

make_tree "$scratch/clean"
if ! output=$(bash "$check" "$scratch/clean" 2>&1); then
  fail "a tree that includes only downwards failed: $output"
fi

expect_failure model-includes-flow model/record.h 3 '#include "flow/entry.h"'
expect_failure persistence-includes-presentation persistence/files.cpp 3 '#include "presentation/draw.h"'
expect_failure presentation-includes-devices presentation/draw.cpp 3 '#include <devices/keys.h>'
expect_failure devices-includes-flow devices/keys.cpp 3 '  #include "flow/entry.h"'
expect_failure flow-includes-harness flow/entry.cpp 3 '#include "harness/scratch_dir.h"'
expect_failure model-includes-tests model/record.h 3 '#include "tests/support/sdl_session.h"'

mkdir -p "$scratch/empty"
if bash "$check" "$scratch/empty" >/dev/null 2>&1; then
  fail "a tree without any layer passed"
fi

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "layers check: passes a clean tree, fails each wrong include and an empty tree"
