#!/usr/bin/env bash
# labels: fast launchers
# resources: build-dir
# (cmake --install writes its manifest into $BUILD_DIR, which
# 15-ordinary-user copies)
# The installed launcher with a stand-in game: ending the launcher (TERM,
# HUP, Ctrl+C's INT to the whole process group, and SIGKILL where setpriv can
# tie the game to it) ends the game, and the game starts with TERM, HUP and
# INT at their defaults whatever the launcher inherited.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=scripts/lib/launchers.sh
source scripts/lib/launchers.sh
install_launcher

# Started with TERM, HUP and INT ignored (as nohup, or a parent that ignores
# them, leaves a launcher), the launcher still starts the game with all three
# at their defaults: the game's own SigIgn mask must not hold them.
cat >"$work/signal-game" <<'EOF2'
#!/bin/sh
grep '^SigIgn:' /proc/self/status >>"$RECORD"
EOF2
chmod 755 "$work/signal-game"
cp "$prefix/games/talven-bin" "$work/stand-in-talven-bin"
cp "$work/signal-game" "$prefix/games/talven-bin"
run_as_player HOME="$work/home" env --ignore-signal=TERM,HUP,INT "$launcher"
cp "$work/stand-in-talven-bin" "$prefix/games/talven-bin"
[ "$status" -eq 0 ] || fail "with signals ignored: status $status: $(cat "$work/err")"
ignored_mask=$((16#$(sed -n 's/^SigIgn:[[:space:]]*//p' "$record")))
for signal in HUP INT TERM; do
  [ $((ignored_mask >> ($(kill -l "$signal") - 1) & 1)) -eq 0 ] || fail "the game was started with $signal ignored ($(cat "$record"))"
done
ok "installed launcher: started with TERM, HUP and INT ignored, it starts the game with them at their defaults"

# Ending the launcher ends the game. Each row: the signal and where it goes
# (the launcher, or its whole process group as Ctrl+C sends it).
signal_cases=(TERM:launcher HUP:launcher INT:group)
if setpriv --pdeathsig TERM true 2>/dev/null; then
  signal_cases+=(KILL:launcher)
else
  note "setpriv --pdeathsig does not work here: SIGKILL of the launcher not tried"
fi
# end_launcher SIGNAL TARGET ARGS...: starts env -i ARGS (the launcher), waits
# until the game runs, sends the signal; sets launcher_status.
end_launcher() {
  local signal=$1 target=$2
  shift 2
  start_detached env -i PATH="$player_path" HOME="$work/home" RECORD="$record" "$@"
  wait_for_file "$record.started" 60 || fail "the game did not start ($signal)"
  game_pid=$(cat "$record.started")
  if [ "$target" = group ]; then
    kill -s "$signal" -- "-$detached_pid"
  else
    kill -s "$signal" "$detached_pid"
  fi
  end_detached 60 2>/dev/null || fail "the launcher runs on after $signal"
  launcher_status=$detached_status
  wait_until_gone "$game_pid" 60 || { kill -KILL "$game_pid"; fail "the game runs on after the launcher got $signal"; }
}
for case in "${signal_cases[@]}"; do
  signal=${case%%:*} target=${case#*:}
  rm -f "$record" "$record.started"
  end_launcher "$signal" "$target" STAND_IN_WAIT=1 "$launcher"
  # Ctrl+C reaches the game itself too, now that it starts with INT at its
  # default; whichever comes first ends it.
  if [ "$signal" = INT ]; then
    grep -qx 'got \(INT\|TERM\)' "$record" || fail "the game after INT to the group: $(cat "$record")"
  else
    recorded "got TERM" "the game after $signal to the $target"
  fi
  [ "$launcher_status" -eq $((128 + $(kill -l "$signal"))) ] ||
    fail "the launcher did not end by $signal (status $launcher_status)"
  note "$signal to the $target -> the game got TERM and ended, the launcher ended by $signal"
done
ok "installed launcher: TERM, HUP, Ctrl+C and SIGKILL end the game with it"
