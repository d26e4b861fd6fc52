#!/usr/bin/env bash
# Wake-ups and CPU at rest, side by side with two floors: an empty Qt window
# (zarrikon_idle_baseline --still), whose event thread sleeps until something
# happens, and the same with a 100 ms timer that does nothing (the tick's
# cost without its work). For each run, after SETTLE_SECONDS, over
# IDLE_SECONDS:
#
#   CPU        ms of CPU per second, all threads (/proc/PID/task/*/schedstat)
#   wake-ups   voluntary context switches per second of each thread
#              (/proc/PID/task/TID/status): each is a sleep that something
#              ended, so a thread asleep until there is work shows about 0
#
# Runs, in turn, ROUNDS times: the two floors; zarrikon as it starts (with
# the simulated transceiver the monitor shows); with --monitor; with
# --no-monitor; without a window (--no-window). The windows go to a private
# Xvfb. The event thread is the one whose id is the process's; the tick's
# thread and Qt's own threads are named by their id's order and their name.
# At the end, per run, the event thread's wake-ups a second against the
# still window's, and the CPU against the timer window's: a station at rest
# wakes its event thread no more than an empty window does.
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
  [empty]="$baseline --still"
  [timer]="$baseline"
  [window]="$zarrikon"
  [monitor]="$zarrikon --monitor"
  [no-monitor]="$zarrikon --no-monitor"
  [windowless]="$zarrikon --no-window --rigctld 127.0.0.1:${RIGCTLD_PORT:-45732}"
)
names=(empty timer window monitor no-monitor windowless)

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
    ' "$work/before" "$work/after" | tee -a "$work/rows"
  done
done
echo
printf '%-11s %12s %12s %14s\n' run "event wakes/s" "vs empty" "CPU vs timer"
awk '
  { n[$1]++; cpu[$1] += $3; split($5, e, "="); ev[$1] += e[2] }
  END {
    split("empty timer window monitor no-monitor windowless", order, " ")
    for (i = 1; i <= 6; i++) {
      r = order[i]; if (!(r in n)) continue
      w = ev[r] / n[r]; floor = ev["empty"] / n["empty"]
      ratio = floor > 0 ? sprintf("%.2fx", w / floor) : (w == 0 ? "equal" : "above")
      printf "%-11s %12.2f %12s %13.2fx\n", r, w, ratio, (cpu[r] / n[r]) / (cpu["timer"] / n["timer"])
    }
  }' "$work/rows"
