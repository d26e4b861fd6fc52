#!/usr/bin/env bash
# --remember and the port: a run that starts from a settings file has the
# start-up's accesses of a run without it, line for line, and then the
# remembered band's setup before the first tick; the file is written back
# with what it held, in the new form (the first version's clicks read into
# the band's scale, on the port of the run). A run without --remember writes
# nothing to its configuration directory.
#
# Usage: remember-trace.sh PROGRAM WORKDIR
set -u
set -m
program=$1 work=$2
fail() { echo "FAIL: $1"; exit 1; }
command -v python3 >/dev/null || { echo "SKIP: no python3 to work out the scale"; exit 77; }
rm -rf "$work"
mkdir -p "$work/kept/zarrikon" "$work/none"
# 40 m, CW, CAL ++ then CAL -, a 1 kHz step.
printf '[General]\nversion=1\nband=40\nmode=cw\nreceive=7030\ntransmit=7031\ntuningStepHz=1000\n[calibration]\n40m=0 2\n' \
  >"$work/kept/zarrikon/zarrikon.conf"

# Runs until the trace holds ten key-line reads (the start-up's, then
# ticks), waiting up to a minute, then ends it as closing the window does.
run() {
  local config=$1 trace=$2
  shift 2
  XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=offscreen "$program" --trace "$trace" "$@" &
  local pid=$! end=$((SECONDS + 60))
  reads() {
    local n
    n=$(grep -c '^R 889 ' "$trace" 2>/dev/null)
    echo "${n:-0}"
  }
  until [ "$(reads)" -ge 10 ] || ! kill -0 "$pid" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; do
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" || fail "$* ended with status $?"
}

run "$work/none" "$work/plain.txt"
[ -z "$(ls -A "$work/none")" ] || fail "a run without --remember wrote $(ls -A "$work/none")"
run "$work/kept" "$work/remember.txt" --remember

# The first line where the two differ: the plain run's first tick (its data
# read), the remembered run's band setup (a frame's start).
line=$(cmp "$work/plain.txt" "$work/remember.txt" | sed -n 's/.* line \([0-9]*\).*/\1/p')
[ -n "$line" ] || fail "the two traces do not differ"
plain=$(sed -n "${line}p" "$work/plain.txt")
kept=$(sed -n "${line}p" "$work/remember.txt")
[ "$plain" = "R 888 8" ] || fail "the plain run goes on with '$plain' at line $line, not its tick"
[ "$kept" = "W 890 213" ] || fail "the remembered run goes on with '$kept' at line $line, not a frame"
[ "$line" -gt 1000 ] || fail "the traces part at line $line, inside the start-up"
grep -qx 'band=40' "$work/kept/zarrikon/zarrikon.conf" || fail "band not kept"
# CAL ++ then CAL - on 134.217728, as doubles multiply, by another program:
# its shortest decimal, which reads back as the same double.
scale=$(python3 -c 'print(repr(134.217728 * 1.000001 * 0.9999999))')
grep -qx 'version=2' "$work/kept/zarrikon/zarrikon.conf" || fail "not written in the new form"
sed -n '/^\[port sim\]$/,$p' "$work/kept/zarrikon/zarrikon.conf" | grep -qxF "calibration/40m=$scale" ||
  fail "the 40 m calibration not kept as $scale for sim: $(cat "$work/kept/zarrikon/zarrikon.conf")"
leftover=$(ls -A "$work/kept/zarrikon" | grep -vx zarrikon.conf)
[ -z "$leftover" ] || fail "left beside the file: $leftover"
echo "PASS: start-up alike for $((line - 1)) accesses, then the remembered band"
