#!/usr/bin/env bash
# Measures zarrikon against an empty Qt window of the same size with the same
# 100 ms timer (zarrikon_idle_baseline), side by side, on a private Xvfb:
#
#   start-up  time from the launch to the X server mapping the program's first
#             window, taken from MapNotify events that xev reports for the root
#             window (no hook in the programs); median of STARTS launches each,
#             the two programs alternating
#   idle CPU  CPU time of all threads over IDLE_SECONDS once the window is up
#             and SETTLE_SECONDS have passed (/proc/PID/task/*/schedstat, in ns)
#   memory    peak resident set size of the whole run (/usr/bin/time -v)
#
# Usage: bench/idle/measure.sh BUILD_DIR [zarrikon arguments...]
# BUILD_DIR holds a Release build of the targets zarrikon and
# zarrikon_idle_baseline. Needs Xvfb (xvfb), xev (x11-utils) and /usr/bin/time
# (time). Environment: STARTS (10), ROUNDS (2), IDLE_SECONDS (30),
# SETTLE_SECONDS (3), DISPLAY_NUMBER (97).
set -euo pipefail

build=${1:?usage: measure.sh BUILD_DIR [zarrikon arguments...]}
shift
zarrikon=$build/src/app/zarrikon
baseline=$build/bench/idle/zarrikon_idle_baseline
starts=${STARTS:-10}
rounds=${ROUNDS:-2}
idle_seconds=${IDLE_SECONDS:-30}
settle_seconds=${SETTLE_SECONDS:-3}
display=:${DISPLAY_NUMBER:-97}

for tool in "$zarrikon" "$baseline" /usr/bin/time Xvfb xev xwininfo; do
  command -v "$tool" >/dev/null || { echo "measure.sh: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
xev_pid=
cleanup() {
  [[ -n $xev_pid ]] && kill "$xev_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/idle/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$display" "$work/xvfb.log"

# Every window that gets mapped shows up as a "MapNotify event" line.
mkfifo "$work/xev"
stdbuf -oL xev -display "$display" -root -event substructure >"$work/xev" 2>/dev/null &
xev_pid=$!
exec 3<"$work/xev"
sleep 0.3

drain() { while read -r -t 0.3 -u 3 _; do :; done; }

# Waits for the next MapNotify; prints the seconds since $1 (an EPOCHREALTIME)
# and the window's id.
wait_mapped() {
  local start=$1 line now
  while read -r -t 30 -u 3 line; do
    if [[ $line == "MapNotify event"* ]]; then
      now=$EPOCHREALTIME
      read -r -t 5 -u 3 line # "event 0x..., window 0x..., override NO"
      line=${line#*, window }
      awk -v a="$start" -v b="$now" -v w="${line%%,*}" 'BEGIN { printf "%.4f %s\n", b - a, w }'
      return 0
    fi
  done
  echo "measure.sh: no window was mapped within 30 s" >&2
  return 1
}

# CPU time in ns of all threads of a process.
cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ <"$t" 2>/dev/null || continue
    total=$((total + run))
  done
  echo "$total"
}

stop() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A program=([zarrikon]="$zarrikon $*" [baseline]="$baseline")
declare -A caption=([zarrikon]="ZARRIKON v0.76 by wembrin" [baseline]="zarrikon idle baseline")
names=(zarrikon baseline)

# The first window mapped must be the program's main window.
check_window() {
  local name
  name=$(xwininfo -id "$2" 2>/dev/null | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p')
  if [[ $name != "${caption[$1]}" ]]; then
    echo "measure.sh: first window of $1 is \"$name\", not \"${caption[$1]}\"" >&2
    exit 1
  fi
}

echo "start-up: $starts launches each"
for ((i = 0; i < starts; i++)); do
  for name in "${names[@]}"; do
    drain
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    ${program[$name]} >/dev/null 2>&1 &
    pid=$!
    read -r seconds window < <(wait_mapped "$start")
    echo "$seconds" >>"$work/start.$name"
    sleep 0.2
    check_window "$name" "$window"
    stop "$pid"
  done
done

echo "idle CPU and peak memory: $rounds rounds of ${idle_seconds}s each"
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    drain
    start=$EPOCHREALTIME
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$work/time.$name.$r" ${program[$name]} >/dev/null 2>&1 &
    time_pid=$!
    read -r _ window < <(wait_mapped "$start")
    check_window "$name" "$window"
    pid=$(cat /proc/"$time_pid"/task/"$time_pid"/children)
    pid=${pid%% *}
    sleep "$settle_seconds"
    before=$(cpu_ns "$pid")
    t0=$EPOCHREALTIME
    sleep "$idle_seconds"
    after=$(cpu_ns "$pid")
    t1=$EPOCHREALTIME
    awk -v c=$((after - before)) -v a="$t0" -v b="$t1" \
      'BEGIN { printf "%.3f\n", c / 1e7 / (b - a) }' >>"$work/cpu.$name"
    # End the program itself, then collect the report of time(1).
    stop "$pid"
    wait "$time_pid" 2>/dev/null || true
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.$name.$r" >>"$work/rss.$name"
  done
done

echo
printf '%-10s %16s %16s %16s\n' "" "start-up (ms)" "idle CPU (%)" "peak RSS (MiB)"
for name in "${names[@]}"; do
  s=$(median <"$work/start.$name")
  c=$(median <"$work/cpu.$name")
  m=$(median <"$work/rss.$name")
  printf '%-10s %16.1f %16.3f %16.1f\n' "$name" "$(awk -v s="$s" 'BEGIN { print s * 1000 }')" \
    "$c" "$(awk -v m="$m" 'BEGIN { print m / 1024 }')"
  echo "  start-up s: $(tr '\n' ' ' <"$work/start.$name")" >>"$work/detail"
  echo "  idle CPU %: $(tr '\n' ' ' <"$work/cpu.$name")" >>"$work/detail"
  echo "  peak RSS KiB: $(tr '\n' ' ' <"$work/rss.$name")" >>"$work/detail"
done
echo
echo "single runs (zarrikon, then baseline):"
cat "$work/detail"
