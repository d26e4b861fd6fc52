#!/usr/bin/env bash
# A real logger against the program without a window: tlf (Debian's tlf,
# hamlib's NET rigctl inside) in a tmux pane nobody sees. Called by CTest as
#   tlf.sh PROGRAM WORK_DIR
# tlf opens the rig and shows the program's frequency; its band key (Alt-V,
# one band down: 20 m to 30 m) sends a frequency in 30 m, and the program
# changes band: `f` answers that frequency, and the trace holds a second
# band setup (the reset words 0xFFFF and 0xC000, sent by the start-up and by
# each band change). Exit 77 (skipped) only when tlf or tmux is missing.
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
start_case tlf-band-key "$2"

for tool in tlf tmux; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  }
done
command -v sigrok-cli >/dev/null || fail "sigrok-cli is not installed (scripts/deps.sh)"

socket="zarrikon-tlf-$$"
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; tmux -L "$socket" kill-server 2>/dev/null' EXIT

screen() { tmux -L "$socket" capture-pane -p -t tlf 2>/dev/null; }

# A free port, asked of the system; another program may take it before
# ours does, so a start that ends at once is tried again.
for _ in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$program" --no-window --rigctld "$port" --trace trace.vcd 2>err.txt &
  pid=$!
  poll '(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null' && break
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || fail "the program never listened"
[ "$(ask f)" = 14088000 ] || fail "f before tlf: '$(ask f)', not the start-up's 14088000"

# tlf's settings as docs/network.md gives them, with this run's port.
cat >logcfg.dat <<CONFIG
RULES=qso
CALL=N0CALL
RADIO_CONTROL
RIGMODEL=2
RIGPORT=127.0.0.1:$port
DIGI_RIG_MODE=RTTY
CONFIG
export HOME=$PWD
tmux -L "$socket" -f /dev/null new-session -d -s tlf -x 100 -y 30 \
  "TERM=xterm tlf -n -f '$PWD/logcfg.dat' 2>tlf-err.txt; echo 'tlf ended'; sleep 600" ||
  fail "tmux did not start"
poll 'screen | grep -q "Press any key"' || fail "tlf did not start: $(screen)"
tmux -L "$socket" send-keys -t tlf Enter
poll 'screen | grep -q "TRX: 14088.0"' || fail "tlf does not show 14088.0 kHz: $(screen)"

# Alt-V: one band down, 30 m.
tmux -L "$socket" send-keys -t tlf M-v
in_30m() { local f; f=$(ask f) && [ "$f" -ge 10100000 ] && [ "$f" -le 10150000 ]; }
poll in_30m || fail "after tlf's band key the program's f is '$(ask f)', not in 30 m: $(screen)"
poll 'screen | grep -q "TRX: 101[0-5][0-9]\.[0-9]"' || fail "tlf does not show 30 m: $(screen)"
screen | grep -q 'Problem with rig link' && fail "tlf reports a problem: $(screen)"
echo "tlf shows: $(screen | grep -o 'TRX: [0-9.]*'); the program's f: $(ask f)"

tmux -L "$socket" kill-server
kill -TERM "$pid"
reap
[ "$rc" -eq 0 ] || fail "exit status $rc"

spi="spi:clk=pin5_clock:cs=pin1_frame:cpol=1:cpha=0:cs_polarity=active-low:wordsize=16"
sigrok-cli -I vcd -i trace.vcd -P "$spi:mosi=pin4_data" -A spi=mosi-data |
  sed -n 's/^spi-1: //p' >words.txt
resets=$(grep -ciE '^(0x)?ffff$' words.txt)
releases=$(grep -ciE '^(0x)?c000$' words.txt)
[ "$resets" -eq 2 ] && [ "$releases" -eq 2 ] ||
  fail "the trace holds $resets reset and $releases release words, not the start-up's and one band change's (2 each)"
echo "tlf-band-key: ok ($(wc -l <words.txt) words, 2 band setups)"
