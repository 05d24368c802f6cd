# shellcheck shell=bash
# The checks set work and scratch (their scratch folders) and read the
# variables the functions here set (status, detached_status).
# shellcheck disable=SC2034,SC2154
# What every check under scripts/checks/ shares. Sourced, not run; the caller
# uses `set -euo pipefail`.
#
# Messages: every line a check prints starts with its name ($name, by default
# the script's file name without .sh), then one of
#   "NAME: ok: ..."        a group of cases passed,
#   "NAME:   ..."          a detail of the case just run,
#   "NAME: FAIL: ..."      on stderr, and the check ends with status 1,
#   "NAME: SKIPPED: ..."   the check cannot run here and ends with status 77,
#                          which CTest reports as skipped (never as passed).

name=${name:-$(basename "$0" .sh)}

fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}
ok() { echo "$name: ok: $*"; }
note() { echo "$name:   $*"; }
skip() {
  echo "$name: SKIPPED: $*"
  exit 77
}

# require_tools TOOL...: fails when one is missing (scripts/setup.sh installs
# them all, so a missing one is a fault of the set-up, not a reason to skip).
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
  done
}

# require_build FILE...: the normal build in $BUILD_DIR (build/ by default)
# holds the files named; sets BUILD_DIR. Under CTest the test "build" has
# brought it up to date; scripts/build.sh normal does that by hand.
require_build() {
  BUILD_DIR=${BUILD_DIR:-$PWD/build}
  [ -f "$BUILD_DIR/CMakeCache.txt" ] || fail "no build in $BUILD_DIR (run scripts/build.sh normal first)"
  local file
  for file in "$@"; do
    [ -e "$BUILD_DIR/$file" ] || fail "$BUILD_DIR/$file is missing (run scripts/build.sh normal first)"
  done
}

# require_writable_build: cmake --install and cpack write into $BUILD_DIR
# (their manifest, the desktop entry they make), so a build that this user
# may not write (another user's) cannot serve: the check is skipped, with
# that reason, rather than failed.
require_writable_build() {
  [ -w "$BUILD_DIR" ] ||
    skip "this user ($(id -un)) may not write the build in $BUILD_DIR, and installing from it writes there"
}

# ------------------------------------------------------- running as a player

# The PATH of a player's session, and settings of it that a check may add.
player_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
player_env=()

# run_as_player NAME=VALUE... COMMAND...: runs COMMAND with only the
# environment given (and $player_path, the settings in player_env, and
# RECORD=$record when the check keeps a stand-in game's record, which is
# emptied first), from $player_dir
# ($work/cwd by default), an empty folder of the player's own; sets status,
# with stdout and stderr in $work/out and $work/err.
run_as_player() {
  status=0
  local record_setting=()
  if [ -n "${record:-}" ]; then
    rm -f "$record"
    record_setting=(RECORD="$record")
  fi
  (cd "${player_dir:-$work/cwd}" && exec env -i PATH="$player_path" "${player_env[@]}" "${record_setting[@]}" "$@") \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}

# expect_clean_exit WHAT: the last run_as_player ended with status 0 and
# printed nothing.
expect_clean_exit() {
  [ "$status" -eq 0 ] || fail "$1: status $status, stderr: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$1 printed on stdout: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "$1 printed on stderr: $(cat "$work/err")"
}

# one_line WHAT WORDS: the last run_as_player printed nothing on stdout and
# one line on stderr that says WORDS.
one_line() {
  [ ! -s "$work/out" ] || fail "$1: stdout: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$1: not one line on stderr: $(cat "$work/err")"
  grep -q -- "$2" "$work/err" || fail "$1: the line does not say '$2': $(cat "$work/err")"
}

# snapshot TREE: every path under TREE with its type, size, mode and
# modification time, to tell that nothing wrote into it.
snapshot() {
  find "$1" -printf '%y %s %m %T@ %p -> %l\n' | LC_ALL=C sort
}

# as_nobody COMMAND...: runs COMMAND as the ordinary user nobody (for a check
# run as root), with HOME and TMPDIR in $scratch, which nobody must be able
# to reach.
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$scratch" TMPDIR="$scratch/tmp" "$@"
}

# ------------------------------------------------------ the stand-in game
# write_stand_in_game FILE VARIABLE... writes FILE, a program standing in for
# the game, for the checks of the launchers. Each time it is started, it
# appends to $RECORD a line "run", then "args=N", "pwd=DIR", "data=LINK"
# (where ./data points) and "NAME=VALUE" (or "NAME unset") for each VARIABLE;
# and then
#  - with STAND_IN_WAIT set: writes "$RECORD.started", waits until it gets a
#    TERM or an INT, appends "got TERM" or "got INT" and ends with status 0
#    (a HUP is recorded too, as "got HUP");
#  - else ends with status $STAND_IN_STATUS (0 by default), or
#    $STAND_IN_SILENT_STATUS when started with SDL_AUDIODRIVER=dummy and that
#    is set.
write_stand_in_game() {
  local file=$1
  shift
  # The lines of the program, with their own expansions.
  # shellcheck disable=SC2016
  {
    echo '#!/bin/sh'
    echo '{'
    echo '  echo run'
    echo '  echo "args=$#"'
    echo '  echo "pwd=$(pwd -P)"'
    echo '  echo "data=$(readlink data 2>/dev/null)"'
    local variable
    for variable in "$@"; do
      echo "  if [ -n \"\${$variable+set}\" ]; then echo \"$variable=\$$variable\"; else echo \"$variable unset\"; fi"
    done
    echo '} >>"$RECORD"'
    cat <<'EOF'
if [ -n "${STAND_IN_WAIT:-}" ]; then
  trap 'echo "got HUP" >>"$RECORD"' HUP
  trap 'echo "got TERM" >>"$RECORD"; exit 0' TERM
  trap 'echo "got INT" >>"$RECORD"; exit 0' INT
  echo $$ >"$RECORD.started"
  while :; do sleep 0.05; done
fi
if [ "${SDL_AUDIODRIVER:-}" = dummy ] && [ -n "${STAND_IN_SILENT_STATUS:-}" ]; then
  exit "$STAND_IN_SILENT_STATUS"
fi
exit "${STAND_IN_STATUS:-0}"
EOF
  } >"$file"
  chmod 755 "$file"
}

# recorded LINE WHAT: the stand-in game's $record holds LINE.
recorded() {
  grep -Fx -- "$1" "$record" >/dev/null || fail "$2: expected $1, recorded: $(tr '\n' ' ' <"$record" 2>/dev/null)"
}

# runs: how many times the stand-in game was started since $record was emptied.
runs() { grep -c '^run$' "$record" 2>/dev/null || true; }

# ------------------------------------------------------- waiting for processes

# wait_for_file FILE SECONDS: waits until FILE exists; false after SECONDS
# (a bound that only stops a hang, never a verdict on speed).
wait_for_file() {
  local waited=0
  while [ ! -e "$1" ]; do
    [ "$waited" -lt $(($2 * 20)) ] || return 1
    sleep 0.05
    waited=$((waited + 1))
  done
}

# running PID: whether process PID runs (an ended one that nobody has reaped
# yet, as an orphan may stay in a container, does not).
running() {
  kill -0 "$1" 2>/dev/null && [ "$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}

# wait_until_gone PID SECONDS: waits until process PID has ended; false after
# SECONDS.
wait_until_gone() {
  local waited=0
  while running "$1"; do
    [ "$waited" -lt $(($2 * 20)) ] || return 1
    sleep 0.05
    waited=$((waited + 1))
  done
}

# start_detached COMMAND...: starts COMMAND in the background in a session of
# its own, with HUP, INT, QUIT, TERM and PIPE at their defaults, as a
# player's terminal leaves them, whatever these checks were started with: a
# background job of a script starts with INT and QUIT ignored, a run under
# nohup with HUP ignored, and Python ignores PIPE; and a shell cannot catch a
# signal that was ignored when it started. Sets detached_pid.
start_detached() {
  python3 -c 'import os, signal, sys
for name in ("SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGPIPE"):
    signal.signal(getattr(signal, name), signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@" &
  detached_pid=$!
}

# child_named PARENT NAME: the process id of a child of PARENT whose program
# is NAME, if there is one.
child_named() {
  local status
  for status in /proc/[0-9]*/status; do
    if grep -qx "PPid:[[:space:]]*$1" "$status" 2>/dev/null && grep -qx "Name:[[:space:]]*$2" "$status" 2>/dev/null; then
      basename "$(dirname "$status")"
      return 0
    fi
  done
  return 1
}

# end_detached SECONDS: waits until the command of start_detached has ended
# and sets detached_status; after SECONDS it kills that command's whole
# session instead and returns false.
end_detached() {
  if ! wait_until_gone "$detached_pid" "$1"; then
    kill -KILL -- "-$detached_pid" 2>/dev/null || :
    wait "$detached_pid" 2>/dev/null || :
    detached_pid=
    return 1
  fi
  detached_status=0
  wait "$detached_pid" 2>/dev/null || detached_status=$?
  detached_pid=
}

# running_under DIR: the ids of processes (but this shell's own) whose
# working folder lies in DIR.
running_under() {
  find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$1" -o -lname "$1/*" \) 2>/dev/null | cut -d/ -f3 | grep -vx -e "$$" -e "$BASHPID" || :
}

# end_leftovers DIR [SECONDS]: fails when a process still runs in DIR (a
# scratch folder every process a check started works in) SECONDS (10) after
# the check ended what it started, killing it: a check leaves nothing running.
end_leftovers() {
  local until=$((SECONDS + ${2:-10})) left pid
  case $1 in
    /?*) ;;
    *) fail "end_leftovers: '$1' is not a folder of the check's own" ;;
  esac
  while left=$(running_under "$1") && [ -n "$left" ]; do
    if [ "$SECONDS" -ge "$until" ]; then
      echo "$name: FAIL: left running: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null; echo; done)" >&2
      # shellcheck disable=SC2086  # one id a word
      kill -KILL $left 2>/dev/null || :
      return 1
    fi
    sleep 0.1
  done
}

# end_detached_session: kills what start_detached started and has not ended
# yet, with its whole session (for a check's EXIT trap: a check that fails
# midway leaves no launcher or game running).
end_detached_session() {
  if [ -n "${detached_pid:-}" ]; then
    kill -KILL -- "-$detached_pid" 2>/dev/null || :
    detached_pid=
  fi
}
