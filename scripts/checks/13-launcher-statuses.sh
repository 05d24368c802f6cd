#!/usr/bin/env bash
# labels: fast lint launchers
# The launcher's explanations of how the game ended (packaging/game_runner.sh)
# name the game's own exit statuses (flow/entry.h, flow/display_watch.h):
# every status the launcher tells apart must be one the game defines, and
# every failed start-up step of the game must have its explanation in the
# launcher, apart from the ones listed below with their reason. Statuses are
# compared as the shell sees them (-1 is 255). Arguments, for its own test:
# the launcher's file, then the headers; by default the repository's.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
name=13-launcher-statuses

launcher=${1:-$root/packaging/game_runner.sh}
if [ "$#" -gt 1 ]; then
  headers=("${@:2}")
else
  headers=("$root/flow/entry.h" "$root/flow/display_watch.h")
fi
shown=${launcher#"$root"/}

# Start-up failures that the launcher need not explain, as "status reason".
unexplained=(
  "254 registering the exit handler cannot fail: SeedAndRegisterExit always succeeds"
)

failures=0
fail() {
  echo "$name: FAIL: $*" >&2
  failures=$((failures + 1))
}

for file in "$launcher" "${headers[@]}"; do
  [ -f "$file" ] || { echo "$name: FAIL: $file is missing" >&2; exit 1; }
done

# "NAME STATUS" for every status constant of the game, STATUS as the shell
# sees it: enumerators and constants whose name holds STATUS.
declare -A constant_of=()
declare -A start_up_failure=()
while read -r constant value; do
  status=$((value & 255))
  constant_of[$status]=${constant_of[$status]:+${constant_of[$status]} }$constant
  if [[ $constant == STATUS_NO_* ]]; then
    start_up_failure[$status]=$constant
  fi
done < <(sed -nE 's/^[[:space:]]*(constexpr int[[:space:]]+)?([A-Z_]*STATUS[A-Z_]*)[[:space:]]*=[[:space:]]*(-?[0-9]+)[[:space:]]*[,;].*/\2 \3/p' "${headers[@]}")
[ "${#constant_of[@]}" -gt 0 ] || { echo "$name: FAIL: no status constant in ${headers[*]}" >&2; exit 1; }
[ "${#start_up_failure[@]}" -gt 0 ] || { echo "$name: FAIL: no STATUS_NO_ constant in ${headers[*]}" >&2; exit 1; }

# Every status the launcher tells apart: the labels of its case on the
# status, and the numbers it compares the status with.
mapfile -t named < <(
  {
    sed -nE 's/^[[:space:]]*([0-9]+([[:space:]]*\|[[:space:]]*[0-9]+)*)\).*/\1/p' "$launcher" | tr '|' '\n'
    grep -oE 'runner_status"?[[:space:]]+-(eq|ne)[[:space:]]+[0-9]+' "$launcher" | grep -oE '[0-9]+$'
  } | tr -d ' ' | sort -un
)
[ "${#named[@]}" -gt 0 ] || { echo "$name: FAIL: $shown names no status" >&2; exit 1; }

declare -A in_launcher=()
for status in "${named[@]}"; do
  in_launcher[$status]=1
  if [ -z "${constant_of[$status]:-}" ]; then
    fail "$shown tells status $status apart, which no constant of ${headers[*]} gives"
  fi
done

for status in "${!start_up_failure[@]}"; do
  [ -n "${in_launcher[$status]:-}" ] && continue
  excused=
  for entry in "${unexplained[@]}"; do
    [ "${entry%% *}" = "$status" ] && excused=yes
  done
  if [ -z "$excused" ]; then
    fail "${start_up_failure[$status]} (status $status) has no explanation in $shown"
  fi
done

if [ "$failures" -gt 0 ]; then
  exit 1
fi
explained=()
for status in "${named[@]}"; do
  explained+=("$status=${constant_of[$status]}")
done
echo "$name: ok: $shown tells apart ${explained[*]}; every failed start-up step but those excused is explained"
