#!/usr/bin/env bash
# The built program's Value Change Dump, read by sigrok-cli, and
# scripts/compare-capture.sh on it. Called by CTest as
#   vcd-trace.sh CASE PROGRAM COMPARE_SCRIPT WORK_DIR
# Cases:
#   key-follows-random  with --sim-key random, the key pin as sigrok samples it
#                       at every word goes up and down, and the words loaded
#                       match it: transmit loads only with the key down
#   same-run-same-file  two runs of the same kind, one longer: the shorter
#                       file is the start of the longer, byte for byte
#   cut-trace           a 16 KiB file-size limit: exit 1, the file is whole
#                       records, the start of a full run's file
#   resampled-capture   the program's file re-sampled by sigrok-cli into a
#                       session file at half the rate: "same N words", N the
#                       words the simulated synthesizer took (--stats)
#   inverted-frame      a copy with pin 1 inverted: word 0 differs, and the
#                       script says the frame line is inverted
#   flipped-bit         a copy with one bit of word 1 flipped: word 1 differs,
#                       with both words and times
#   nanosecond-file     the same with the copy timed as a parallel port's file
#                       (nanoseconds, long idle stretches): the times are
#                       still each file's own
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$2
compare=$3
start_case "$1" "$4"

command -v sigrok-cli >/dev/null || fail "sigrok-cli is not installed (scripts/deps.sh)"

spi="spi:clk=pin5_clock:cs=pin1_frame:cpol=1:cpha=0:cs_polarity=active-low:wordsize=16"

# run_traced LINES ARGS...: a run of the program with a window nobody sees,
# its trace file (the argument after --trace) watched until it holds LINES
# lines, then SIGTERM; the run must end cleanly. A slow machine only makes
# it wait longer.
run_traced() {
  local want_lines=$1
  shift
  local trace_file="" previous=""
  for argument in "$@"; do
    [ "$previous" = --trace ] && trace_file=$argument
    previous=$argument
  done
  run_until err.txt '[ "$(lines_of "$trace_file")" -ge "$want_lines" ]' \
    "$program" --no-monitor "$@"
  [ "$(lines_of "$trace_file")" -ge "$want_lines" ] ||
    fail "$trace_file did not reach $want_lines lines (the program ended, or a minute passed)"
  [ "$rc" -eq 0 ] || fail "exit status $rc from $*"
}

# The words of a file as sigrok-cli decodes them, one a line, in hexadecimal.
words_of() {
  sigrok-cli -I vcd -i "$1" -P "$spi:mosi=pin4_data" -A spi=mosi-data | sed -n 's/^spi-1: //p'
}

# The fourth bit of word 1 (0x332D, the start-up's first receive word) read
# the other way: the data pin inverted at that bit's falling clock edge and
# put back at the next access.
flip_bit() {
  awk '
    {
      line = $0
      if (restore) { line = line " " data "#"; restore = 0 }
      for (i = 1; i <= NF; i++) {
        if (!body) { if ($i == "$enddefinitions") body = 1; continue }
        if ($i !~ /^[01x]/) continue
        value = substr($i, 1, 1); pin = substr($i, 2)
        if (pin == "!") { if (value == "0") { word++; bit = 0 } }
        if (pin == "#") data = value
        if (pin == "$") {
          if (clock == "1" && value == "0" && ++bit == 4 && word == 2) {
            line = line " " (data == "1" ? "0" : "1") "#"; restore = 1
          }
          clock = value
        }
      }
      print line
    }' "$1"
}

# A file as a parallel port gives it: times in nanoseconds, 1.5 us per access,
# and 50 ms more before each word, as between two ticks.
as_nanoseconds() {
  awk '
    {
      for (i = 1; i <= NF; i++) {
        if ($i == "$timescale") { $(i + 1) = "1"; $(i + 2) = "ns" }
        if ($i == "0!") words++
      }
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#[0-9]+$/) $i = "#" sprintf("%.0f", substr($i, 2) * 1500 + words * 50000000)
      }
      print
    }' "$1"
}

case $case_name in
  key-follows-random)
    # Until the key pin has changed a few times (every 0.1 to 2 s at random;
    # the first reading states it) and, since a few quick changes can come
    # within a second, the file holds well over 100 words (about 100 lines
    # each).
    key_levels() { grep -o '[01]%' run.vcd 2>/dev/null | wc -l; }
    run_until err.txt '[ "$(key_levels)" -ge 5 ] && [ "$(lines_of run.vcd)" -ge 15000 ]' \
      "$program" --no-monitor --sim-key random --trace run.vcd
    [ "$(key_levels)" -ge 5 ] || fail "the key pin did not change (the program ended, or a minute passed)"
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    words_of run.vcd >words.txt
    # The key pin sampled at each bit of each word, as if it were the
    # synthesizer's answer.
    sigrok-cli -I vcd -i run.vcd -P "$spi:miso=pin10_key" -A spi=miso-data |
      sed -n 's/^spi-1: //p' >key.txt
    [ "$(wc -l <words.txt)" -eq "$(wc -l <key.txt)" ] || fail "not one key level per word"
    [ "$(wc -l <words.txt)" -gt 100 ] || fail "only $(wc -l <words.txt) words"
    # The band setup of the start-up (10 words) goes out before the first
    # key reading. After it: receive loads (0x20, 0x22, 0x31, 0x33) with the
    # key up (pin high), transmit loads (0x24, 0x26, 0x35, 0x37) only with it
    # down, the pin steady through each word.
    # (sigrok prints the all-zero word as "00".)
    paste -d ' ' words.txt key.txt | tail -n +11 | awk '
      { command = substr($1, 1, 2); if ($2 ~ /^0+$/) $2 = "0000" }
      $2 != "FFFF" && $2 != "0000" { print "key pin changed inside word " NR + 9 ": " $0; bad = 1 }
      $2 == "FFFF" && command !~ /^(20|22|31|33)$/ { print "key up, yet word " NR + 9 ": " $0; bad = 1 }
      $2 == "0000" && command ~ /^(24|26|35|37)$/ { transmit++ }
      $2 == "FFFF" { up++ }
      NR > 1 && $2 != last { changes++ }
      { last = $2 }
      END {
        if (!transmit) { print "no transmit load with the key down"; bad = 1 }
        if (!up) { print "no word with the key up"; bad = 1 }
        if (changes < 2) { print "the key pin changed " changes + 0 " times"; bad = 1 }
        exit bad
      }' >check.txt || fail "$(cat check.txt)"
    ;;
  same-run-same-file)
    run_traced 3000 --sim-key down --trace short.vcd
    run_traced 6000 --sim-key down --trace long.vcd
    size=$(stat -c %s short.vcd)
    [ "$(stat -c %s long.vcd)" -gt "$size" ] || fail "the longer run's file is not longer"
    cmp -n "$size" short.vcd long.vcd || fail "short.vcd is not the start of long.vcd"
    ;;
  cut-trace)
    # The limit for the program alone: the shell's own files are not limited.
    run_until err.txt "grep -q 'tracing stopped' err.txt" \
      prlimit --fsize=16384 "$program" --no-monitor --trace cut.vcd
    [ "$rc" -eq 1 ] || fail "exit status $rc, expected 1"
    grep -q "^zarrikon: trace file cut.vcd: File too large; tracing stopped" err.txt ||
      fail "no word of the stop"
    grep -q "^zarrikon: trace file cut.vcd is incomplete: [1-9][0-9]* of [0-9]* port accesses" \
      err.txt || fail "no word of the incomplete trace"
    size=$(stat -c %s cut.vcd)
    [ "$size" -le 16384 ] && [ "$size" -gt 16300 ] || fail "cut.vcd holds $size bytes"
    [ -z "$(tail -c 1 cut.vcd)" ] || fail "cut.vcd ends inside a line"
    # Every line one whole access; the first with the header before it.
    head -n 1 cut.vcd | grep -qE '^\$comment .* \$enddefinitions \$end #0( [01x][!-%]){5}$' ||
      fail "the first line is not the header and the first record"
    bad=$(tail -n +2 cut.vcd | grep -cvE '^#[0-9]+( [01x][!-%])*$')
    [ "$bad" -eq 0 ] || fail "$bad lines of cut.vcd are not whole records"
    lines=$(wc -l <cut.vcd)
    run_traced $((lines + 100)) --trace full.vcd
    [ "$lines" -gt 100 ] || fail "only $lines lines in cut.vcd"
    head -n "$lines" full.vcd | cmp -s - cut.vcd || fail "cut.vcd is not the start of a full run"
    ;;
  resampled-capture)
    run_traced 3000 --trace program.vcd --stats stats.txt
    sent=$(sed -n 's/^words=//p' stats.txt)
    # More than the start-up's band setup.
    [ "${sent:-0}" -gt 10 ] || fail "the synthesizer took ${sent:-no} words"
    sigrok-cli -I vcd:downsample=2 -i program.vcd -o capture.sr || fail "sigrok-cli cannot re-sample"
    rate=$(sigrok-cli -i capture.sr --show | sed -n 's/^Samplerate: //p')
    [ "$rate" = 500000 ] || fail "the session file is at $rate Hz, not 500 kHz"
    bash "$compare" capture.sr program.vcd >out.txt
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit status $rc: $(cat out.txt)"
    [ "$(cat out.txt)" = "same $sent words" ] || fail "said '$(cat out.txt)', expected 'same $sent words'"
    ;;
  inverted-frame)
    run_traced 1000 --trace program.vcd
    # Pin 1 the other way round, as a frame line wired through an inverter.
    awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^[01]!$/) $i = ($i == "0!" ? "1!" : "0!") } 1' \
      program.vcd >capture.vcd
    bash "$compare" capture.vcd program.vcd >out.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc: $(cat out.txt)"
    # The first word, 0xFFFF, taken at the first falling clock edge: access 4.
    expected="word 0 differs: capture has no word 0 (it holds 0), program 0xFFFF at 0.000004000 s
with the frame line (pin1_frame) taken as high during a word, the capture holds the program's words: the frame line is inverted between the port and the analyser"
    [ "$(cat out.txt)" = "$expected" ] || fail "said '$(cat out.txt)'"
    ;;
  flipped-bit)
    run_traced 1000 --trace program.vcd
    flip_bit program.vcd >capture.vcd
    bash "$compare" capture.vcd program.vcd >out.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc: $(cat out.txt)"
    # Word 1 starts at access 98 (word 0 takes 98); its first falling clock
    # edge is access 102.
    expected="word 1 differs: capture 0x232D at 0.000102000 s, program 0x332D at 0.000102000 s"
    [ "$(cat out.txt)" = "$expected" ] || fail "said '$(cat out.txt)'"
    ;;
  nanosecond-file)
    run_traced 1000 --trace program.vcd
    as_nanoseconds program.vcd >same.vcd
    bash "$compare" same.vcd program.vcd >out.txt
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit status $rc: $(cat out.txt)"
    words=$(words_of program.vcd | wc -l)
    [ "$(head -n 1 out.txt)" = "same $words words" ] || fail "said '$(cat out.txt)'"
    flip_bit program.vcd | as_nanoseconds /dev/stdin >capture.vcd
    bash "$compare" capture.vcd program.vcd >out.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "exit status $rc: $(cat out.txt)"
    # Access 102 at 1.5 us each, after one more word's 50 ms than the file's
    # first access.
    expected="word 1 differs: capture 0x232D at 0.050153000 s, program 0x332D at 0.000102000 s"
    [ "$(cat out.txt)" = "$expected" ] || fail "said '$(cat out.txt)'"
    ;;
  *)
    fail "no such case"
    ;;
esac
exit 0
