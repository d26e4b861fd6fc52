#!/usr/bin/env bash
# The program on fake devices (zarrikon_fakepins), what reached their pins
# decoded by sigrok-cli, and the shipped program on devices that are not
# there. Called by CTest as
#   pins-run.sh CASE FAKE_PROGRAM PROGRAM COMPARE_SCRIPT WORK_DIR
# Cases:
#   same-words       the same session on the parallel port, a GPIO chip and
#                    an FTDI adapter: on each, the pins carry the words of the
#                    program's own --trace file (compare-capture.sh, with the
#                    device's channel names), and the three carry the same
#                    words
#   unplug-parport   the device vanishes after 500 pin-setting calls (the
#   unplug-gpio      adapter after 5 transfers): one line on stderr, the run
#   unplug-ftdi      goes on (the trace grows) and ends with status 0 at
#                    SIGTERM, and no call reached the device after the
#                    vanishing
#   absent-devices   the shipped program on a GPIO chip and an FTDI adapter
#                    that are not there: one line each, status 1
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
fake=$2
program=$3
compare=$4
start_case "$1" "$5"

command -v sigrok-cli >/dev/null || fail "sigrok-cli is not installed (scripts/deps.sh)"

# The channels of each device's pins: frame, data, clock.
channels_parport=(--frame pin1 --data pin4 --clock pin5)
channels_gpio=(--frame gpio17 --data gpio27 --clock gpio22)  # the default BCM lines
channels_ftdi=(--frame D0 --data D2 --clock D3)              # the default D0-D7 lines
port_parport=/dev/parport0
port_gpio=/dev/gpiochip0
port_ftdi=ftdi
# What each trace's header calls the device.
hardware_parport="Parallel port"
hardware_gpio="GPIO chip"
hardware_ftdi="FTDI adapter"

# run_fake DEVICE LINES [ENV...]: the fake program on DEVICE until its trace
# DEVICE.vcd holds LINES lines, then SIGTERM; its pins in DEVICE-pins.vcd.
run_fake() {
  local device=$1 want=$2 port_var="port_$1"
  shift 2
  run_until "$device-err.txt" "[ \"\$(lines_of $device.vcd)\" -ge $want ]" \
    env ZARRIKON_FAKE_PINS="$device-pins.vcd" "$@" \
    "$fake" --no-monitor --port "${!port_var}" --trace "$device.vcd"
  cp "$device-err.txt" err.txt
  [ "$(lines_of "$device.vcd")" -ge "$want" ] ||
    fail "$device: the trace did not reach $want lines (the program ended, or a minute passed)"
  [ "$rc" -eq 0 ] || fail "$device: exit status $rc"
  [ -s "$device-pins.vcd" ] || fail "$device: no pins file"
}

# The words on a device's pins, one a line.
words_on() {
  local channels_var="channels_$1[@]" arguments
  arguments=("${!channels_var}")
  sigrok-cli -I vcd -i "$1-pins.vcd" \
    -P "spi:clk=${arguments[5]}:mosi=${arguments[3]}:cs=${arguments[1]}:cpol=1:cpha=0:cs_polarity=active-low:wordsize=16" \
    -A spi=mosi-data | sed -n 's/^spi-1: //p'
}

case $case_name in
  same-words)
    for device in parport gpio ftdi; do
      run_fake "$device" 4000
      hardware_var="hardware_$device"
      head -n 1 "$device.vcd" | grep -qF "${!hardware_var}: the monotonic clock's time" ||
        fail "$device: the trace's header does not name the ${!hardware_var}: $(head -c 400 "$device.vcd")"
      channels_var="channels_$device[@]"
      bash "$compare" "${!channels_var}" "$device-pins.vcd" "$device.vcd" >"$device-out.txt"
      rc=$?
      [ "$rc" -eq 0 ] || fail "$device: compare-capture.sh says: $(cat "$device-out.txt")"
      head -n 1 "$device-out.txt" | grep -qE '^same [0-9]+ words$' ||
        fail "$device: compare-capture.sh says: $(cat "$device-out.txt")"
      words_on "$device" >"$device-words.txt"
    done
    # Start-up (10 words: reset, both registers, release) and a few ticks'
    # receive loads at least.
    n=$(sort -n <(wc -l <parport-words.txt) <(wc -l <gpio-words.txt) <(wc -l <ftdi-words.txt) |
      head -n 1)
    [ "$n" -gt 30 ] || fail "only $n words on some device's pins"
    for device in gpio ftdi; do
      cmp -s <(head -n "$n" parport-words.txt) <(head -n "$n" "$device-words.txt") ||
        fail "$device: its pins carry other words than the parallel port's:" \
          "$(diff <(head -n "$n" parport-words.txt) <(head -n "$n" "$device-words.txt") | head -n 5)"
    done
    # The first words, worked out from the protocol: the reset word, then the
    # receive register (command bytes 0x33, 0x22, 0x31, 0x20).
    [ "$(head -n 1 parport-words.txt)" = FFFF ] || fail "the first word is not the reset word"
    sed -n 2,5p parport-words.txt | cut -c 1-2 | paste -sd ' ' | grep -qx '33 22 31 20' ||
      fail "words 2 to 5 are not a receive-register load: $(sed -n 2,5p parport-words.txt)"
    ;;
  unplug-parport | unplug-gpio | unplug-ftdi)
    device=${case_name#unplug-}
    # The trace sits above the device: it goes on after the device is gone.
    if [ "$device" = ftdi ]; then after=5; else after=500; fi
    run_fake "$device" 6000 ZARRIKON_FAKE_UNPLUG_AFTER=$after
    lost=$(grep -c '^zarrikon: lost the ' "$device-err.txt")
    [ "$lost" -eq 1 ] || fail "$lost lines about the lost device, expected 1"
    # Qt's offscreen plugin has its own say; ours are the lines of zarrikon.
    [ "$(grep -c '^zarrikon' "$device-err.txt")" -eq 1 ] || fail "more on stderr than the one line"
    grep -q 'the transceiver is no longer tuned and its key is taken as up' "$device-err.txt" ||
      fail "the line does not say what it means"
    # (The fake says on stderr if any call came after the vanishing.) With
    # one pin state per call, the parallel port's and the chip's pins stop
    # at state 500 (the chip at 501: its request set the first levels); the
    # dump's last time is one after its last state.
    if [ "$device" != ftdi ]; then
      last=$(grep -o '^#[0-9]*' "$device-pins.vcd" | tail -n 1 | tr -d '#')
      if [ "$device" = gpio ]; then limit=502; else limit=501; fi
      [ "$last" -le "$limit" ] || fail "pins moved until state $last"
    fi
    [ "$(lines_of "$device.vcd")" -ge 6000 ] || fail "the run did not go on"
    ;;
  absent-devices)
    "$program" --port /dev/gpiochip-zarrikon-absent 2>err.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "gpio: exit status $rc, expected 1"
    [ "$(cat err.txt)" = "zarrikon: cannot use /dev/gpiochip-zarrikon-absent: no such GPIO chip; check the name (ls /dev/gpiochip*)" ] ||
      fail "gpio: said '$(cat err.txt)'"
    "$program" --port ftdi:ZARRIKON-ABSENT 2>err.txt
    rc=$?
    [ "$rc" -eq 1 ] || fail "ftdi: exit status $rc, expected 1"
    [ "$(cat err.txt)" = "zarrikon: cannot use ftdi:ZARRIKON-ABSENT: no FTDI adapter with serial number ZARRIKON-ABSENT found; check the cable and 'lsusb -d 0403:'" ] ||
      fail "ftdi: said '$(cat err.txt)'"
    ;;
  *)
    fail "no such case"
    ;;
esac
exit 0
