# shellcheck shell=bash
# The stand-in is written with its own expansions quoted; detached_status is
# read by the checks that source this.
# shellcheck disable=SC2016,SC2034
# A stand-in for the game program, for the checks of the launchers
# (scripts/checks/55-launchers.sh, scripts/checks/70-handheld.sh). Sourced.
#
# write_stand_in_game FILE VARIABLE... writes FILE, a program that, each time
# it is started, appends to $RECORD a line "run", then "args=N", "pwd=DIR",
# "data=LINK" (where ./data points) and "NAME=VALUE" (or "NAME unset") for
# each VARIABLE; and then
#  - with STAND_IN_WAIT set: writes "$RECORD.started", waits until it gets a
#    TERM or an INT, appends "got TERM" or "got INT" and ends with status 0
#    (a HUP is recorded too, as "got HUP");
#  - else ends with status $STAND_IN_STATUS (0 by default), or
#    $STAND_IN_SILENT_STATUS when started with SDL_AUDIODRIVER=dummy and that
#    is set.
write_stand_in_game() {
  local file=$1
  shift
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

# end_detached_session: kills what start_detached started and has not ended
# yet, with its whole session (for a check's EXIT trap: a check that fails
# midway leaves no launcher or game running).
end_detached_session() {
  if [ -n "${detached_pid:-}" ]; then
    kill -KILL -- "-$detached_pid" 2>/dev/null || :
    detached_pid=
  fi
}
