#!/usr/bin/env bash
# Pacing of the real loops, headless, with the real clock: every frame period
# of the play loop (goal: mean within 0.3 ms of 60 ms, none over 62 ms) and of
# the title menu, with the CPU time as a share of wall time. One command:
#   scripts/pacing.sh                        # 1000 play frames (60 s), 5 s of menu
#   PLAY_FRAMES=200 MENU_SECONDS=2 scripts/pacing.sh
#   PACING_RT=1 scripts/pacing.sh            # the same at real-time priority
#                                            # (chrt --fifo 10; needs root), to
#                                            # tell the loop's own timing from a
#                                            # busy machine's scheduling delays
# Any SDL_VIDEODRIVER / SDL_AUDIODRIVER / SDL12COMPAT_* set by the caller is
# passed on (scripts/menu_cpu.sh uses that under Xvfb); dummy drivers otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib/bench.sh
source scripts/lib/bench.sh
bench_build talven_pacing

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
echo "nproc: $(nproc); $(lscpu | grep 'Model name' | sed 's/  */ /g')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
priority=()
if [ "${PACING_RT:-0}" = 1 ]; then
  priority=(chrt --fifo 10)
  echo "at real-time priority: ${priority[*]}"
fi
"${priority[@]}" "$build/bench/talven_pacing" play --frames "${PLAY_FRAMES:-1000}"
"${priority[@]}" "$build/bench/talven_pacing" menu --seconds "${MENU_SECONDS:-5}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
