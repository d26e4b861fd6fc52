#!/usr/bin/env bash
# Wake-ups and CPU at rest, side by side with the floor: an empty Qt window
# with a 100 ms timer (zarrikon_idle_baseline), which wakes 10 times a second
# and does nothing. For each run, after SETTLE_SECONDS, over IDLE_SECONDS:
#
#   CPU        ms of CPU per second, all threads (/proc/PID/task/*/schedstat)
#   wake-ups   voluntary context switches per second of each thread
#              (/proc/PID/task/TID/status): each is a sleep that something
#              ended, so a thread asleep until there is work shows about 0
#
# Runs, in turn, ROUNDS times: the floor; zarrikon with its window (the
# monitor hidden); zarrikon with the monitor shown; zarrikon without a
# window (--no-window). The windows go to a private Xvfb. The event thread
# is the one whose id is the process's; the tick's thread and Qt's own
# threads are named by their id's order and their name.
#
# Usage: bench/idle/wakeups.sh BUILD_DIR
# BUILD_DIR holds a Release build of zarrikon and zarrikon_idle_baseline.
# Environment: ROUNDS (3), IDLE_SECONDS (20), SETTLE_SECONDS (3),
# DISPLAY_NUMBER (98), RIGCTLD_PORT (45732: the window-less run needs a
# server).
set -euo pipefail

build=${1:?usage: wakeups.sh BUILD_DIR}
zarrikon=$build/src/app/zarrikon
baseline=$build/bench/idle/zarrikon_idle_baseline
rounds=${ROUNDS:-3}
idle_seconds=${IDLE_SECONDS:-20}
settle_seconds=${SETTLE_SECONDS:-3}
display=:${DISPLAY_NUMBER:-98}

for tool in "$zarrikon" "$baseline" Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "wakeups.sh: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/idle/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$display" "$work/xvfb.log"

# One line per thread: "TID NAME RUN_NS VOLUNTARY".
threads() {
  local t tid name run vol
  for t in /proc/"$1"/task/*; do
    tid=${t##*/}
    name=$(cat "$t/comm" 2>/dev/null) || continue
    read -r run _ <"$t/schedstat" 2>/dev/null || continue
    vol=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null) || continue
    echo "$tid ${name// /_} $run $vol"
  done
}

declare -A program=(
  [floor]="$baseline"
  [window]="$zarrikon --no-monitor"
  [monitor]="$zarrikon --monitor"
  [windowless]="$zarrikon --no-window --rigctld 127.0.0.1:${RIGCTLD_PORT:-45732}"
)
names=(floor window monitor windowless)

printf '%-11s %5s %9s %9s  %s\n' run round "CPU ms/s" "wakes/s" "wake-ups per second by thread"
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    # shellcheck disable=SC2086
    ${program[$name]} >/dev/null 2>&1 &
    pid=$!
    sleep "$settle_seconds"
    threads "$pid" >"$work/before"
    t0=$EPOCHREALTIME
    sleep "$idle_seconds"
    threads "$pid" >"$work/after"
    t1=$EPOCHREALTIME
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v pid="$pid" -v a="$t0" -v b="$t1" -v name="$name" -v round="$r" '
      NR == FNR { run[$1] = $3; vol[$1] = $4; next }
      ($1 in run) {
        s = b - a
        cpu += ($3 - run[$1]) / 1e6 / s
        w = ($4 - vol[$1]) / s
        wakes += w
        label = ($1 == pid) ? "event" : $2 "#" (++n)
        per = per sprintf(" %s=%.1f", label, w)
      }
      END { printf "%-11s %5d %9.2f %9.1f %s\n", name, round, cpu, wakes, per }
    ' "$work/before" "$work/after"
  done
done
