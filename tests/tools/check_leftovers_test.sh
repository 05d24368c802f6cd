#!/usr/bin/env bash
# end_leftovers of scripts/lib/check.sh (the library given as $1) on
# processes made here: it passes when nothing runs in the folder any more,
# and fails, killing them, when something does (also a process that ended
# its parent, as an orphan would).
set -euo pipefail
name=check-leftovers-test
# shellcheck source=scripts/lib/check.sh
source "$1"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/talven-leftovers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work"

end_leftovers "$scratch/work" || { echo "$name: FAIL: an empty folder counted as a leftover" >&2; exit 1; }

(cd "$scratch/work" && exec sleep 0.2) &
end_leftovers "$scratch/work" || { echo "$name: FAIL: a process that ends by itself counted as a leftover" >&2; exit 1; }

(cd "$scratch/work" && sh -c 'sleep 300 & echo $! >orphan') &
wait
orphan=$(cat "$scratch/work/orphan")
if end_leftovers "$scratch/work" 2 2>"$scratch/err"; then
  kill "$orphan" 2>/dev/null || :
  echo "$name: FAIL: an orphaned sleep in the folder was not found" >&2
  exit 1
fi
grep -q 'left running: sleep 300' "$scratch/err" || { echo "$name: FAIL: the message does not name it: $(cat "$scratch/err")" >&2; exit 1; }
wait_until_gone "$orphan" 10 || { echo "$name: FAIL: the leftover was not killed" >&2; exit 1; }
echo "$name: ok: nothing left passes, a process ending by itself passes, an orphan left running fails and is killed"
