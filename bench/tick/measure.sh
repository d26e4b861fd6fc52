#!/usr/bin/env bash
# Measures how late the program's 100 ms tick comes, against a plain Qt 100 ms
# precise timer that does nothing (zarrikon_plain_timer), run beside it in
# the same run under the same load; and how long a key-down takes to reach
# the transmit register. Both figures come from the programs' own --stats
# files: lateness is a tick's start minus the point it was due at.
#
# Conditions (all unless named):
#   rest           window-less, nothing else running
#   flood          window-less, CLIENTS rigctld clients sending as fast as the
#                  server answers (zarrikon_rigctl_flood)
#   flood-windows  the same with the operator window and the link monitor
#   hogs           flood plus two CPU hogs (stress-ng --cpu 2)
#   hogs-windows   the same with the windows
# Every run has the simulated key going up and down at random and every port
# access traced, as in the soak: to /dev/null unless TRACE_DIR names a folder
# for the trace files. A flood of requests is paced by the trace's writer
# (some 80 MB a second to a local disk), so the trace stays whole; a run whose
# trace was cut anyway ends with status 1, and its row says so.
#
# The plain timer and the program's tick both keep the grid of whole tenths of
# a second of the monotonic clock, so that a stall of the machine at some
# instant (a virtual machine's timer interrupt held back by its host) meets
# both alike; with different phases, the worst cases compared luck.
#
# Usage: bench/tick/measure.sh BUILD_DIR [CONDITION...]
# BUILD_DIR holds a build (Release or RelWithDebInfo) of the targets
# zarrikon, zarrikon_plain_timer and zarrikon_rigctl_flood. The windows need
# Xvfb (else the offscreen platform is used), the hogs stress-ng.
# Environment: RUN_SECONDS (150, i.e. 1500 ticks), CLIENTS (16),
# DISPLAY_NUMBER (96); ZARRIKON_TICK=timer measures the tick on the event
# loop's timer instead of its own thread. The program's tick runs at
# real-time priority only where the system grants it (root, CAP_SYS_NICE or
# an rtprio limit); the table's clock column says which it got.
#
# Targets: the program's p99 within 1 ms of the plain timer's and its worst
# within 5 ms; key-down to transmit word loaded within one tick period plus
# the plain timer's worst lateness. A row says "ok" when it meets them.
set -euo pipefail

build=${1:?usage: measure.sh BUILD_DIR [CONDITION...]}
shift
conditions=("$@")
[[ ${#conditions[@]} -gt 0 ]] || conditions=(rest flood flood-windows hogs hogs-windows)
zarrikon=$build/src/app/zarrikon
floor=$build/tests/soak/zarrikon_plain_timer
flood=$build/tests/net/zarrikon_rigctl_flood
seconds=${RUN_SECONDS:-150}
clients=${CLIENTS:-16}
display=:${DISPLAY_NUMBER:-96}

for tool in "$zarrikon" "$floor" "$flood" python3; do
  command -v "$tool" >/dev/null || { echo "measure.sh: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
xvfb_pid=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# key=value from a stats file.
stat() { sed -n "s/^$2=//p" "$1"; }

start_display() {
  [[ -n $xvfb_pid || -n ${QT_QPA_PLATFORM:-} ]] && return 0
  if command -v Xvfb >/dev/null; then
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 200); do
      xdpyinfo -display "$display" >/dev/null 2>&1 && return 0
      sleep 0.05
    done
  fi
  export QT_QPA_PLATFORM=offscreen
}

any_failed=0
printf '| condition | load | program median / p99 / worst / gap (clock) | plain timer median / p99 / worst / gap | key-down to transmit median / p99 / worst (n) | targets |\n'
printf '|---|---|---|---|---|---|\n'
for condition in "${conditions[@]}"; do
  windows=0
  hogs=0
  clients_now=$clients
  case $condition in
    rest) clients_now=0 ;;
    flood) ;;
    flood-windows) windows=1 ;;
    hogs) hogs=1 ;;
    hogs-windows) windows=1 hogs=1 ;;
    *) echo "measure.sh: unknown condition $condition" >&2; exit 2 ;;
  esac
  if [[ $hogs == 1 ]] && ! command -v stress-ng >/dev/null; then
    echo "measure.sh: stress-ng not found (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  dir=$work/$condition
  mkdir -p "$dir"
  port=$(free_port)
  trace=/dev/null
  [[ -z ${TRACE_DIR:-} ]] || trace=$TRACE_DIR/$condition.trace
  args=(--rigctld "127.0.0.1:$port" --sim-key random --stats "$dir/program.stats"
        --trace "$trace")
  if [[ $windows == 1 ]]; then
    start_display
  else
    args=(--no-window "${args[@]}")
  fi
  pids=()
  "$floor" "$dir/floor.stats" &
  pids+=($!)
  floor_pid=$!
  "$zarrikon" "${args[@]}" 2>"$dir/program.err" &
  pids+=($!)
  program_pid=$!
  # The server listens once the program is up.
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
  done
  if [[ $clients_now -gt 0 ]]; then
    "$flood" "$port" "$clients_now" "$seconds" >"$dir/flood.out" &
    pids+=($!)
  fi
  if [[ $hogs == 1 ]]; then
    stress-ng --cpu 2 --timeout "${seconds}s" --quiet &
    pids+=($!)
  fi
  sleep "$seconds"
  kill -TERM "$program_pid" "$floor_pid"
  status=0
  wait "$program_pid" || status=$?
  if [[ $status != 0 ]]; then
    any_failed=1
    echo "measure.sh: $condition: the program ended with status $status:" >&2
    grep '^zarrikon: ' "$dir/program.err" >&2 || true
  fi
  wait "$floor_pid" || true
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()

  p=$dir/program.stats
  f=$dir/floor.stats
  load="$clients_now clients"
  [[ $hogs == 0 ]] || load+=", 2 hogs"
  [[ $windows == 0 ]] || load+=", windows"
  verdict=$(awk -v pp="$(stat "$p" tick_lateness_p99_ms)" -v pw="$(stat "$p" tick_lateness_worst_ms)" \
    -v fp="$(stat "$f" tick_lateness_p99_ms)" -v fw="$(stat "$f" tick_lateness_worst_ms)" \
    -v kw="$(stat "$p" key_down_to_transmit_worst_ms)" 'BEGIN {
      bad = ""
      if (pp > fp + 1) bad = bad " p99"
      if (pw > fw + 5) bad = bad " worst"
      if (kw > 100 + fw) bad = bad " key-down"
      print bad == "" ? "ok" : "missed:" bad }')
  [[ $status == 0 ]] || verdict+=", ended with status $status"
  printf '| %s | %s | %s / %s / %s / %s (%s) | %s / %s / %s / %s | %s / %s / %s (%s) | %s |\n' \
    "$condition" "$load" \
    "$(stat "$p" tick_lateness_median_ms)" "$(stat "$p" tick_lateness_p99_ms)" \
    "$(stat "$p" tick_lateness_worst_ms)" "$(stat "$p" longest_tick_gap_ms)" "$(stat "$p" tick_clock)" \
    "$(stat "$f" tick_lateness_median_ms)" "$(stat "$f" tick_lateness_p99_ms)" \
    "$(stat "$f" tick_lateness_worst_ms)" "$(stat "$f" longest_tick_gap_ms)" \
    "$(stat "$p" key_down_to_transmit_median_ms)" "$(stat "$p" key_down_to_transmit_p99_ms)" \
    "$(stat "$p" key_down_to_transmit_worst_ms)" "$(stat "$p" key_down_to_transmit_count)" \
    "$verdict"
done
echo "All times in ms; gap = longest gap between two ticks. Compare only within one run."
exit "$any_failed"
