#!/usr/bin/env bash
# Runs the program against a trace file that fights back and checks that the
# radio is never held up, the file holds only whole lines and the run says
# when its trace is incomplete. Called by CTest as
#   hostile-trace.sh CASE PROGRAM WORK_DIR
# Cases:
#   fifo-no-reader   a FIFO that no one reads: exit 1 at once, one line
#   fifo-stalled     a reader that never reads: SIGTERM ends the run within a
#                    second of a run whose trace keeps up, exit 1, the
#                    reader got whole lines only
#   fifo-overflow    the same until the buffer is full: tracing stops with one
#                    line, the run goes on, SIGTERM ends it as fast
#   dev-full         /dev/full: tracing stops with one line, exit 1 at the end
#   file-size-limit  a 16 KiB file-size limit: no SIGXFSZ death, the file is
#                    the first whole lines of a full trace, exit 1
#   small-fs         a 64 KiB tmpfs (skipped where it cannot be mounted): as
#                    for the file-size limit
#   non-utf8-path    --trace and --port with a 0xFF byte in the path: that very
#                    file is written, that very device is tried
# Exit 77 tells CTest the case was skipped.
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$2
start_case "$1" "$3"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The program's own lines on stderr (Qt may add warnings of its own), but
# for the notice of a system that grants the tick no real-time priority.
own_lines() { grep '^zarrikon: ' err.txt | grep -v '^zarrikon: real-time priority '; }

# Every line an access the program makes, ending with a newline.
expect_whole_lines() {
  local file=$1
  if [ -s "$file" ]; then
    [ -z "$(tail -c 1 "$file")" ] || fail "$file ends inside a line: '$(tail -c 20 "$file")'"
    local bad
    bad=$(grep -cvE '^(R 88[89]|W 8(88|90)) (25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$' "$file")
    [ "$bad" -eq 0 ] || fail "$file holds $bad lines that are not whole accesses"
  fi
}

# The file is the first lines of a trace that was not cut: a line cut short
# ("R 888 1" for "R 888 12") would still look like an access.
expect_prefix_of_full_trace() {
  local file=$1 key=$2
  local n
  n=$(wc -l <"$file")
  run_until /dev/null '[ "$(lines_of full.trc)" -gt "$n" ]' "$program" --sim-key "$key" \
    --trace full.trc
  [ "$n" -gt 100 ] || fail "only $n lines in $file"
  [ "$(wc -l <full.trc)" -gt "$n" ] || fail "the full trace is no longer than $file"
  head -n "$n" full.trc | cmp -s - "$file" || fail "$file is not the start of the full trace"
}

# Starts the program with a reader on the FIFO that never reads, as fd 3.
start_with_stalled_reader() {
  mkfifo trace.fifo || fail "cannot make a FIFO"
  exec 3<>trace.fifo  # read-write: never waits, and never reads
  "$program" --sim-key down --trace trace.fifo 2>err.txt &
  pid=$!
}

# How long the program takes to end after SIGTERM with a trace file that
# keeps up, in ms, measured now (a loaded machine is slow at it too): the
# floor for terminate_within_a_second. Before the stalled run starts, whose
# buffer must not fill meanwhile.
measure_termination_floor() {
  local start
  "$program" --sim-key down --trace floor.trc 2>/dev/null &
  pid=$!
  poll '[ "$(lines_of floor.trc)" -gt 0 ]' || fail "the floor run did not start tracing"
  start=$(now_ms)
  kill -TERM "$pid"
  reap
  floor_ms=$(($(now_ms) - start))
}

# SIGTERM, then the run must be over within a second of the floor; leaves
# its status in rc.
terminate_within_a_second() {
  kill -0 "$pid" 2>/dev/null || fail "the program ended before SIGTERM"
  local start elapsed
  start=$(now_ms)
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null; do
    elapsed=$(($(now_ms) - start))
    if [ "$elapsed" -gt $((floor_ms + 1000)) ]; then
      kill -KILL "$pid"
      fail "still running ${elapsed} ms after SIGTERM (a plain run ended in ${floor_ms} ms)"
    fi
    sleep 0.02
  done
  wait "$pid"
  rc=$?
  pid=""
}

# Until the stalled reader's pipe (fd 3) is full: it holds over 32 KiB and
# has taken nothing more for 0.3 s while the program, its key down, goes on
# writing (its 256 KiB buffer then fills in about 3 s: no long look). Polled
# by FIONREAD every 20 ms, for up to the deadline.
wait_for_full_pipe() {
  perl -e '
    open(my $f, "<&=3") or die;
    my ($end, $last, $same) = (time + $ARGV[0], -1, 0);
    while (time < $end) {
      my $n = pack("L", 0);
      ioctl($f, 0x541B, $n) or die;
      my $bytes = unpack("L", $n);
      $same = $bytes == $last ? $same + 1 : 0;
      $last = $bytes;
      exit 0 if $bytes > 32768 && $same >= 15;  # 15 looks, each 20 ms or more apart
      select(undef, undef, undef, 0.02);
    }
    exit 1' "$deadline_seconds" || fail "the pipe did not fill"
}

# What the stalled reader got, without waiting for more.
read_stalled_reader() {
  # Exactly what the pipe holds (FIONREAD), without waiting for more.
  perl -e 'open(my $f, "<&=3") or die; my $n = pack("L", 0); ioctl($f, 0x541B, $n) or die;
           my ($want, $got) = (unpack("L", $n), ""); while (length($got) < $want) {
           sysread($f, $got, $want - length($got), length($got)) or last } print $got' >got.trc
  exec 3<&-
  [ -s got.trc ] || fail "the reader got nothing"
  expect_whole_lines got.trc
}

# The closing line with the count: "N of M port accesses were not traced"
# with 0 < N <= M.
expect_incomplete_line() {
  local line
  line=$(own_lines | tail -n 1)
  [[ $line =~ is\ incomplete:\ ([0-9]+)\ of\ ([0-9]+)\ port\ accesses\ were\ not\ traced$ ]] ||
    fail "last line does not say the trace is incomplete: '$line'"
  local missing=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
  [ "$missing" -gt 0 ] && [ "$missing" -le "$total" ] || fail "counts in '$line'"
  untraced=$missing
  accesses=$total
}

# A run ended by SIGTERM once tracing stopped, that must exit 1 with the
# trace cut short by `reason`, said once, then the count.
run_cut_short() {
  local trace=$1 reason=$2 key=$3
  run_until err.txt "grep -q 'tracing stopped' err.txt" "$program" --sim-key "$key" \
    --trace "$trace"
  [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
  [ "$(own_lines | wc -l)" -eq 2 ] || fail "expected two lines: the stop and the count"
  own_lines | head -n 1 | grep -q "^zarrikon: trace file $trace: $reason; tracing stopped" ||
    fail "first line does not say tracing stopped for '$reason'"
  expect_incomplete_line
}

case $case_name in
  fifo-no-reader)
    mkfifo trace.fifo || fail "cannot make a FIFO"
    timeout -k 1 "$deadline_seconds" "$program" --trace trace.fifo 2>err.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1 (124 or 137: the open blocked)"
    [ "$(own_lines | wc -l)" -eq 1 ] || fail "expected one line"
    own_lines | grep -q 'trace.fifo: it is a FIFO that no one reads' || fail "the line does not say why"
    ;;
  fifo-stalled)
    measure_termination_floor
    start_with_stalled_reader
    wait_for_full_pipe  # in about 0.8 s with the key down on a quiet machine
    terminate_within_a_second
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1: lines were left over"
    [ "$(own_lines | wc -l)" -eq 1 ] || fail "expected one line, the count"
    expect_incomplete_line
    read_stalled_reader
    ;;
  fifo-overflow)
    measure_termination_floor
    start_with_stalled_reader
    # The pipe and the 256 KiB buffer hold about 4 s of a run with the key down.
    poll "grep -q 'not keeping up' err.txt" || true
    own_lines | grep -q '^zarrikon: trace file trace.fifo: the reader is not keeping up .*; tracing stopped' ||
      fail "no line saying that the reader is not keeping up"
    sleep 1  # the radio goes on after the stop
    terminate_within_a_second
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
    [ "$(own_lines | wc -l)" -eq 2 ] || fail "expected two lines: the stop and the count"
    expect_incomplete_line
    read_stalled_reader
    traced=$(wc -l <got.trc)
    [ $((traced + untraced)) -eq "$accesses" ] ||
      fail "$traced lines read and $untraced untraced do not add up to $accesses"
    ;;
  dev-full)
    [ -w /dev/full ] || exit 77
    run_cut_short /dev/full "No space left on device" up
    [ "$untraced" -eq "$accesses" ] || fail "$untraced of $accesses untraced, expected all"
    ;;
  file-size-limit)
    # The limit for the program alone: the shell's own files are not limited.
    run_until err.txt "grep -q 'tracing stopped' err.txt" \
      prlimit --fsize=16384 "$program" --trace limited.trc
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1 (153 is death by SIGXFSZ)"
    [ "$(own_lines | wc -l)" -eq 2 ] || fail "expected two lines: the stop and the count"
    own_lines | head -n 1 | grep -q "limited.trc: File too large; tracing stopped" ||
      fail "first line does not say the file grew too large"
    expect_incomplete_line
    size=$(stat -c %s limited.trc)
    [ "$size" -le 16384 ] && [ "$size" -gt 16300 ] || fail "trace of $size bytes"
    expect_whole_lines limited.trc
    expect_prefix_of_full_trace limited.trc up
    [ $(($(wc -l <limited.trc) + untraced)) -eq "$accesses" ] || fail "counts do not add up"
    ;;
  small-fs)
    mkdir fs
    # A mount namespace of its own, so the mount goes when the run ends.
    unshare -m bash -c 'mount -t tmpfs -o size=64k zarrikon-test fs' 2>/dev/null || exit 77
    unshare -m bash -c '
      mount -t tmpfs -o size=64k zarrikon-test fs || exit 99
      "$1" --sim-key down --trace fs/t.trc 2>err.txt &
      pid=$!
      # Until tracing stopped (a minute at most), then SIGTERM.
      end=$((SECONDS + 60))
      until grep -q "tracing stopped" err.txt || [ "$SECONDS" -ge "$end" ]; do sleep 0.05; done
      kill -TERM "$pid"
      wait "$pid"
      rc=$?
      cp fs/t.trc small.trc
      exit $rc' _ "$program"
    rc=$?
    [ "$rc" -eq 99 ] && exit 77
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
    [ "$(own_lines | wc -l)" -eq 2 ] || fail "expected two lines: the stop and the count"
    own_lines | head -n 1 | grep -q "fs/t.trc: No space left on device; tracing stopped" ||
      fail "first line does not say the disk is full"
    expect_incomplete_line
    size=$(stat -c %s small.trc)
    [ "$size" -le 65536 ] && [ "$size" -gt 60000 ] || fail "trace of $size bytes"
    expect_whole_lines small.trc
    expect_prefix_of_full_trace small.trc down
    ;;
  non-utf8-path)
    name=$'\xff.trc'
    run_until err.txt '[ "$(lines_of "$name")" -gt 0 ]' "$program" --trace "$name"
    [ "$rc" -eq 0 ] || fail "exit status $rc, expected 0"
    [ "$(ls)" = "$(printf '%s\n' "$name" err.txt | sort)" ] ||
      fail "expected exactly the file '$name', found: $(ls | od -c)"
    expect_whole_lines "$name"
    [ -s "$name" ] || fail "empty trace"
    device=$'/dev/zarrikon-\xff'
    "$program" --port "$device" 2>err.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
    grep -qF "cannot use $device: no such device" err.txt || fail "the message names another device"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "$case_name: ok"
