#!/usr/bin/env bash
# Runs PROGRAM with ARGS until its trace shows a tick (a status-register
# read) and the tick's load, then sends it SIGNAL and exits with its status.
# A fixed run time would end a program that a loaded machine was slow to
# start before it did anything; this waits up to a minute for the tick, and
# a minute for the end (then SIGKILL: status 137).
#
# Usage: run-ticked.sh SIGNAL TRACE PROGRAM ARGS...
set -u
# Job control: without it a background command starts with SIGINT ignored.
set -m
signal=$1 trace=$2
shift 2
"$@" &
pid=$!
end=$((SECONDS + 60))
# The tick's status read, and a frame closed after it.
ticked() { [ -f "$trace" ] && sed -n '/^R 889 /,$p' "$trace" | grep -q '^W 890 212$'; }
until ticked || ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; do sleep 0.05; done
kill -s "$signal" "$pid" 2>/dev/null
end=$((SECONDS + 60))
while kill -0 "$pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$end" ]; then
    kill -KILL "$pid"
    break
  fi
  sleep 0.05
done
wait "$pid"
