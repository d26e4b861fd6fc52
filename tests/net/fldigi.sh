#!/usr/bin/env bash
# fldigi 4.1.23 in its flrig mode against the program, under Xvfb. Called
# by CTest as
#   fldigi.sh PROGRAM WORK_DIR
# fldigi starts from a configuration of this run's own (a temporary HOME
# and --config-dir: the flrig client on, at the program's flrig port), with
# its own XML-RPC server on a free port for the test to read and drive it:
#   - it reads the radio: its frequency (main.get_frequency) and mode
#     (rig.get_mode) show the start-up's 14088 kHz and RTTY, and follow a
#     retune and a mode change made on the program's rigctld port;
#   - it retunes the radio: main.set_frequency on fldigi sends rig.set_vfo
#     to the program, and `f` on the rigctld port answers the new frequency.
# Exit 77 (skipped) only when fldigi or Xvfb is missing.
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
start_case fldigi-flrig "$2"

for tool in fldigi Xvfb; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  }
done

xvfb=""
fldigi=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$fldigi" ] && kill -KILL "$fldigi" 2>/dev/null; [ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null' EXIT

# A call to fldigi's own XML-RPC server: the method and its Python
# arguments; prints the answer.
fldigi_call() {
  python3 -c 'import sys, xmlrpc.client
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%s/" % sys.argv[1])
print(eval("proxy.%s(%s)" % (sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")))' "$fldigi_port" "$@" 2>/dev/null
}

for _ in 1 2 3 4 5; do
  port=$(free_port)
  flrig_port=$(free_port)
  "$program" --no-window --rigctld "$port" --flrig "$flrig_port" 2>err.txt &
  pid=$!
  poll 'listens "$port" && listens "$flrig_port"' && break
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || fail "the program never listened"

# A screen of its own: Xvfb picks a free display and writes its number.
exec 4>display.txt
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 2>xvfb.txt &
xvfb=$!
exec 4>&-
poll '[ -s display.txt ]' || fail "Xvfb did not start: $(cat xvfb.txt)"
DISPLAY=":$(head -1 display.txt)"
export DISPLAY

# fldigi's configuration: a callsign (no first-run wizard), the flrig client
# on at the program's port, no other rig control.
mkdir -p home/.fldigi
cat >home/.fldigi/fldigi_def.xml <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEFS>
<MYCALL>N0CALL</MYCALL>
<CLIENT_TO_FLRIG>1</CLIENT_TO_FLRIG>
<FLRIG_IP_ADDRESS>127.0.0.1</FLRIG_IP_ADDRESS>
<FLRIG_IP_PORT>$flrig_port</FLRIG_IP_PORT>
<CHKUSEHAMLIBIS>0</CHKUSEHAMLIBIS>
<CHKUSERIGCATIS>0</CHKUSERIGCATIS>
<CHKUSEXMLRPCIS>0</CHKUSEXMLRPCIS>
</FLDIGI_DEFS>
CONFIG
fldigi_port=$(free_port)
HOME="$PWD/home" fldigi --config-dir "$PWD/home/.fldigi" --xmlrpc-server-port "$fldigi_port" \
  >fldigi.txt 2>&1 &
fldigi=$!
poll 'listens "$fldigi_port"' || fail "fldigi's XML-RPC server never listened: $(tail -5 fldigi.txt)"

# It reads the radio, and follows it.
poll '[ "$(fldigi_call main.get_frequency)" = 14088000.0 ]' ||
  fail "fldigi shows $(fldigi_call main.get_frequency), not the start-up's 14088000.0"
poll '[ "$(fldigi_call rig.get_mode)" = RTTY ]' ||
  fail "fldigi's mode is '$(fldigi_call rig.get_mode)', not RTTY"
[ "$(ask 'F 14060000')" = "RPRT 0" ] || fail "F 14060000 on the rigctld port was refused"
[ "$(ask 'M CW 0')" = "RPRT 0" ] || fail "M CW 0 on the rigctld port was refused"
poll '[ "$(fldigi_call main.get_frequency)" = 14060000.0 ]' ||
  fail "fldigi shows $(fldigi_call main.get_frequency) after a retune to 14060000"
poll '[ "$(fldigi_call rig.get_mode)" = CW ]' ||
  fail "fldigi's mode is '$(fldigi_call rig.get_mode)' after M CW, not CW"

# It retunes the radio: 7030 kHz (another band), then back to 20 m.
for hertz in 7030000 14075000; do
  fldigi_call main.set_frequency "$hertz.0" >/dev/null || fail "main.set_frequency $hertz failed"
  poll '[ "$(ask f)" = "$hertz" ]' || fail "f answers '$(ask f)' after fldigi set $hertz"
done
echo "fldigi-flrig: fldigi read 14088000 and RTTY, followed 14060000 and CW, and retuned to 7030000 and 14075000"
