#!/usr/bin/env bash
# The power benchmark's runner (the program given as $1) on programs of its
# own: one that ends by itself is reported as ended, with how; one that still
# runs while its threads cannot be read in /proc (hidden here by a private
# /proc in a mount namespace) is not called ended, and is not left running.
# Exits 77 (skipped) where no mount namespace can be made.
set -euo pipefail
runner=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-power-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Root makes a mount namespace as it is; an ordinary user through a user
# namespace of its own.
namespace=()
for candidate in "unshare -m" "unshare -rm"; do
  read -ra words <<<"$candidate"
  if "${words[@]}" true 2>/dev/null; then
    namespace=("${words[@]}")
    break
  fi
done

# expect NAME HIDE_PROC TEXT PROGRAM...: runs the runner on PROGRAM (its /proc
# hidden when HIDE_PROC is 1); the runner must fail with TEXT, and PROGRAM,
# which writes its process id to $scratch/NAME.pid, must be gone afterwards.
expect() {
  local name=$1 hide=$2 text=$3
  shift 3
  local pidfile=$scratch/$name.pid err=$scratch/$name.err status=0
  local run=("$runner" --warmup 0.2 --seconds 0.2 -- sh -c "echo \$\$ >'$pidfile'; exec \"\$@\"" sh "$@")
  if [ "$hide" = 1 ]; then
    # shellcheck disable=SC2016 # expanded by the shell inside the namespace
    "${namespace[@]}" sh -c 'mount -t tmpfs none /proc && exec "$@"' sh "${run[@]}" >/dev/null 2>"$err" ||
      status=$?
  else
    "${run[@]}" >/dev/null 2>"$err" || status=$?
  fi
  [ "$status" -ne 0 ] || fail "$name: the runner succeeded"
  grep -qF "$text" "$err" || fail "$name: the runner said '$(cat "$err")', not '$text'"
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || { fail "$name: the program never started"; return; }
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: the program was left running"
    kill -KILL "$pid"
  fi
}

expect exits 0 "the program ended before it was measured: it exited with status 3" sh -c 'exit 3'
if [ ${#namespace[@]} -eq 0 ]; then
  echo "SKIPPED: no mount namespace can be made here, so /proc cannot be hidden"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
expect hidden 1 "the program ran, but its threads could not be read in /proc" sleep 300
[ "$failures" -eq 0 ] || exit 1
echo "passed"
