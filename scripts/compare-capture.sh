#!/usr/bin/env bash
# Compares what a logic analyser saw on the transceiver's pins with what the
# program says it sent: decodes both with sigrok-cli's SPI decoder and prints
# "same N words", or the first word that differs with its index and its time
# in each file.
#
#   compare-capture.sh [--frame CH] [--data CH] [--clock CH] CAPTURE PROGRAM.vcd
#
# CAPTURE is a sigrok session file (.sr, as sigrok-cli and PulseView save it)
# or a Value Change Dump; PROGRAM.vcd is the file of `zarrikon --trace
# PROGRAM.vcd`. The capture's channels are found by the names the program
# uses (pin1_frame, pin4_data, pin5_clock), else taken as the analyser's D0
# (pin 1), D2 (pin 4) and D3 (pin 5); --frame, --data and --clock name them
# otherwise. Times count from the start of each file.
#
# Exit status: 0 same, 1 a difference, 2 a bad call or a file sigrok-cli
# cannot read.
set -euo pipefail

usage() {
  echo "usage: compare-capture.sh [--frame CH] [--data CH] [--clock CH] CAPTURE PROGRAM.vcd" >&2
  exit 2
}

frame_channel="" data_channel="" clock_channel=""
while [ $# -gt 0 ]; do
  case $1 in
    --frame) [ $# -ge 2 ] || usage; frame_channel=$2; shift 2 ;;
    --data) [ $# -ge 2 ] || usage; data_channel=$2; shift 2 ;;
    --clock) [ $# -ge 2 ] || usage; clock_channel=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
capture=$1
program=$2
for file in "$capture" "$program"; do
  [ -r "$file" ] || { echo "compare-capture.sh: cannot read $file" >&2; exit 2; }
done
command -v sigrok-cli >/dev/null || {
  echo "compare-capture.sh: sigrok-cli is not installed (Debian: apt-get install sigrok-cli)" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A Value Change Dump starts with a "$" keyword; anything else is taken for a
# session file.
is_vcd() { [ "$(head -c 1 "$1")" = '$' ]; }

# Idle stretches of a Value Change Dump longer than this many of its time
# units are shortened before decoding: the 100 ms between two ticks would
# otherwise cost sigrok-cli a hundred million samples at a nanosecond. The
# levels do not change in them, so the words do not either; times are
# mapped back below.
compress=1000

# The channel names in a file, one a line.
channels_of() {
  if is_vcd "$1"; then
    # "$var wire 1 ! pin1_frame $end", wherever the lines break.
    awk '{ for (i = 1; i <= NF; i++) { if ($i == "$var") print $(i + 4)
                                     if ($i == "$enddefinitions") exit } }' "$1"
  else
    sigrok-cli -i "$1" --show 2>/dev/null | sed -n 's/^- \(.*\): logic$/\1/p'
  fi
}

# decode FILE FRAME DATA CLOCK POLARITY: one line per word, "TIME WORD", TIME
# in seconds from the start of the file, WORD in hexadecimal.
decode() {
  local file=$1 frame=$2 data=$3 clock=$4 polarity=$5
  local decoder="spi:clk=$clock:mosi=$data:cs=$frame:cpol=1:cpha=0:cs_polarity=$polarity"
  decoder+=":wordsize=16"
  local input=()
  is_vcd "$file" && input=(-I "vcd:compress=$compress")
  if ! sigrok-cli "${input[@]}" -i "$file" -P "$decoder" -A spi=mosi-data \
      --protocol-decoder-samplenum >"$work/raw" 2>"$work/err"; then
    echo "compare-capture.sh: sigrok-cli cannot decode $file:" >&2
    cat "$work/err" >&2
    exit 2
  fi
  if is_vcd "$file"; then
    # Sample n of the decoded stream back to the file's own time: replay the
    # shortening of idle stretches over the file's timestamps.
    awk -v compress="$compress" '
      FNR == NR {
        for (i = 1; i <= NF; i++) {
          # "$timescale 1 us $end" or "$timescale 1us $end", wherever the
          # lines break.
          if ($i == "$timescale") { timescale = " "; continue }
          if (timescale != "" && scale == "") {
            if ($i != "$end") { timescale = timescale $i; continue }
            n = timescale + 0; unit = timescale; sub(/^ *[0-9]+ */, "", unit)
            scale = n * (unit == "s" ? 1 : unit == "ms" ? 1e-3 : unit == "us" ? 1e-6 : \
                         unit == "ns" ? 1e-9 : unit == "ps" ? 1e-12 : 1e-15)
            continue
          }
          if ($i !~ /^#[0-9]+$/) continue
          t = substr($i, 2) + 0
          if (count == 0) { first = previous = t; pos[0] = 0; at[0] = t; count = 1; continue }
          if (t == previous) continue
          gap = t - previous; if (gap > compress) gap = compress
          pos[count] = pos[count - 1] + gap; at[count] = t; count++; previous = t
        }
        next
      }
      {
        split($1, range, "-"); s = range[1] + 0
        while (k + 1 < count && pos[k + 1] <= s) k++
        printf "%.9f %s\n", (at[k] + (s - pos[k]) - first) * scale, $3
      }' "$file" "$work/raw"
  else
    local rate
    rate=$(sigrok-cli -i "$file" --show 2>/dev/null | sed -n 's/^Samplerate: //p')
    [ -n "$rate" ] || { echo "compare-capture.sh: $file has no sample rate" >&2; exit 2; }
    awk -v rate="$rate" '{ split($1, range, "-"); printf "%.9f %s\n", range[1] / rate, $3 }' \
      "$work/raw"
  fi
}

# pick FILE GIVEN PROGRAM_NAME ANALYSER_NAME: the channel to use.
pick() {
  local given=$2 ours=$3 analyser=$4
  if [ -n "$given" ]; then
    echo "$given"
  elif grep -qx "$ours" "$work/channels"; then
    echo "$ours"
  else
    echo "$analyser"
  fi
}

channels_of "$capture" >"$work/channels"
frame_channel=$(pick "$capture" "$frame_channel" pin1_frame D0)
data_channel=$(pick "$capture" "$data_channel" pin4_data D2)
clock_channel=$(pick "$capture" "$clock_channel" pin5_clock D3)
for channel in "$frame_channel" "$data_channel" "$clock_channel"; do
  grep -qx "$channel" "$work/channels" || {
    echo "compare-capture.sh: $capture has no channel $channel; its channels:" \
      "$(paste -sd ' ' "$work/channels")" >&2
    exit 2
  }
done

decode "$capture" "$frame_channel" "$data_channel" "$clock_channel" active-low >"$work/capture"
decode "$program" pin1_frame pin4_data pin5_clock active-low >"$work/program"

# compare A B: "same N" when the N words of A are the first N of B, else
# "differs I" with the index of the first word that differs or that B lacks.
# A capture is a window on the run: it may end before the program's trace.
compare() {
  paste -d , <(awk '{ print $2 }' "$1") <(awk '{ print $2 }' "$2") | awk -F , -v a="$(wc -l <"$1")" '
    $1 == "" { exit }
    $2 == "" || $1 != $2 { print "differs", NR - 1; found = 1; exit }
    END { if (!found) print (a > 0 ? "same " a : "differs 0") }'
}

result=$(compare "$work/capture" "$work/program")
captured=$(wc -l <"$work/capture")
sent=$(wc -l <"$work/program")
if [ "${result%% *}" = same ]; then
  echo "same $captured words"
  if [ "$sent" -gt "$captured" ]; then
    echo "(the capture ends at $(tail -n 1 "$work/capture" | cut -d ' ' -f 1) s; the program's" \
      "trace goes on with $((sent - captured)) more words)"
  fi
  exit 0
fi

index=${result#differs }
describe() {  # describe FILE NAME COUNT
  local line
  line=$(sed -n "$((index + 1))p" "$1")
  if [ -n "$line" ]; then
    echo "$2 0x${line#* } at ${line%% *} s"
  else
    echo "$2 has no word $index (it holds $3)"
  fi
}
echo "word $index differs: $(describe "$work/capture" capture "$captured")," \
  "$(describe "$work/program" program "$sent")"

# The commonest wiring fault: the frame line inverted on its way.
decode "$capture" "$frame_channel" "$data_channel" "$clock_channel" active-high >"$work/inverted"
if [ "$(compare "$work/inverted" "$work/program")" = "same $(wc -l <"$work/inverted")" ]; then
  echo "with the frame line ($frame_channel) taken as high during a word, the capture holds" \
    "the program's words: the frame line is inverted between the port and the analyser"
fi
exit 1
