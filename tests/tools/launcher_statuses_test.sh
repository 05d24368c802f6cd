#!/usr/bin/env bash
# The launcher-status check (the script given as $1) on a small launcher and
# header made here: it passes when both name the same statuses, and fails on
# a status the launcher tells apart that the game does not define, and on a
# failed start-up step that the launcher does not explain.
set -euo pipefail
check=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-statuses-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# make_case NAME LAUNCHER_CASES HEADER_LINES: a launcher whose explanation
# has the given case labels and a header with the given constants.
make_case() {
  local dir=$scratch/$1
  local labels label
  mkdir -p "$dir"
  read -ra labels <<<"$2"
  {
    echo 'explain() {'
    # shellcheck disable=SC2016 # the launcher's own text, expanded by it
    echo '  case $runner_status in'
    for label in "${labels[@]}"; do
      echo "    $label) say \"...\" ;;"
    done
    echo '  esac'
    # shellcheck disable=SC2016
    echo '  [ "$runner_status" -eq 252 ] && retry'
    echo '}'
  } >"$dir/runner.sh"
  printf '%s\n' "$3" >"$dir/entry.h"
}

# expect NAME pass|fail TEXT LAUNCHER_CASES HEADER_LINES: the check's verdict,
# and on a failure its message holds TEXT.
expect() {
  local output verdict=pass
  make_case "$1" "$4" "$5"
  output=$(bash "$check" "$scratch/$1/runner.sh" "$scratch/$1/entry.h" 2>&1) || verdict=fail
  if [ "$verdict" != "$2" ]; then
    fail "$1: the check gave $verdict, not $2: $output"
  elif [ "$2" = fail ] && ! grep -qF -- "$3" <<<"$output"; then
    fail "$1: the failure does not say '$3': $output"
  fi
}

header='constexpr int STATUS_QUIT = 0;
enum StartUpStatus : int {
    STATUS_STARTED = 0,
    STATUS_NO_VIDEO = -1,
    STATUS_NO_EXIT_HANDLER = -2,
    STATUS_NO_INPUT = -3,
    STATUS_NO_SOUND = -4,
};'

expect matching pass '' '0 255 253 252' "$header"
expect unknown-status fail 'status 251' '0 255 253 252 251' "$header"
expect unexplained-step fail 'STATUS_NO_INPUT (status 253)' '0 255 252' "$header"
expect new-step fail 'STATUS_NO_NETWORK (status 251)' '0 255 253 252' \
  "$header
constexpr int STATUS_NO_NETWORK = -5;"
expect joined-labels pass '' '0 255|253 252' "$header"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "launcher statuses check: passes matching statuses, fails each kind of mismatch"
