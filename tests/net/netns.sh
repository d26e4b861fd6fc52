#!/usr/bin/env bash
# --allow and --read-only (and their older names --rigctld-allow and
# --rigctld-read-only) from a second address, on the rigctld and the flrig
# port alike: two network namespaces of this test's own joined by a veth pair, the program in one
# (10.231.7.1, fd00:231:7::1), a client in the other (10.231.7.2,
# fd00:231:7::2). Nothing is added outside the two namespaces. Called by
# CTest as
#   netns.sh PROGRAM WORK_DIR
# Exit 77 (skipped) when namespaces cannot be made here (not root, no ip).
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
start_case netns-allow "$2"

server_ns="zarrikon-srv-$$"
client_ns="zarrikon-cli-$$"
command -v ip >/dev/null || { echo "SKIP: ip (iproute2) is not installed"; exit 77; }
ip netns add "$server_ns" 2>/dev/null || {
  echo "SKIP: cannot make a network namespace here (needs root)"
  exit 77
}
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  ip netns del "$server_ns" 2>/dev/null
  ip netns del "$client_ns" 2>/dev/null
}
trap cleanup EXIT
ip netns add "$client_ns" || fail "cannot make the client's namespace"
ip -n "$server_ns" link add zs0 type veth peer name zc0 netns "$client_ns" || fail "no veth pair"
ip -n "$server_ns" link set lo up
ip -n "$client_ns" link set lo up
ip -n "$server_ns" addr add 10.231.7.1/24 dev zs0
ip -n "$client_ns" addr add 10.231.7.2/24 dev zc0
ip -n "$server_ns" addr add fd00:231:7::1/64 dev zs0 nodad
ip -n "$client_ns" addr add fd00:231:7::2/64 dev zc0 nodad
ip -n "$server_ns" link set zs0 up
ip -n "$client_ns" link set zc0 up

# Requests on one connection from a namespace to HOST; everything answered
# until the server closes or 3 s pass without a byte.
ask_from() {
  local ns=$1 host=$2 requests=$3
  ip netns exec "$ns" python3 - "$host" "$port" "$requests" <<'PY'
import socket, sys
host, port, requests = sys.argv[1], int(sys.argv[2]), sys.argv[3]
s = socket.create_connection((host, port), timeout=10)
got = b""
try:
    s.sendall(requests.encode())
    s.settimeout(3)
    while True:
        b = s.recv(4096)
        if not b:
            got += b"<closed>"
            break
        got += b
except socket.timeout:
    pass
except OSError:
    # Closed with requests unread: the system resets the connection.
    got += b"<closed>"
sys.stdout.write(got.decode())
PY
}

# One flrig call from a namespace to HOST: the answer's value or fault
# string, or <closed> when the server closed the connection unanswered.
call_from() {
  local ns=$1 host=$2 method=$3 param=${4:-}
  ip netns exec "$ns" python3 - "$host" "$flrig_port" "$method" "$param" <<'PY'
import re, socket, sys
host, port, method, param = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
params = f"<params><param><value>{param}</value></param></params>" if param else ""
body = f"<?xml version=\"1.0\"?><methodCall><methodName>{method}</methodName>{params}</methodCall>"
head = (f"POST /RPC2 HTTP/1.1\r\nHost: {host}\r\nContent-Type: text/xml\r\n"
        f"Content-Length: {len(body)}\r\n\r\n")
s = socket.create_connection((host, port), timeout=10)
got = b""
try:
    s.sendall((head + body).encode())
    s.settimeout(3)
    while not got.endswith(b"</methodResponse>\n"):
        b = s.recv(4096)
        if not b:
            break
        got += b
except (socket.timeout, OSError):
    pass
text = got.decode()
if not text:
    print("<closed>")
elif "<fault>" in text:
    print("fault: " + re.search(r"faultString</name>(?:<value>)?([^<]*)", text).group(1))
else:
    print(re.search(r"<value>(?:<[a-z0-9]+>)?([^<]*)", text).group(1))
PY
}

# The program in its namespace on [::] (IPv4 and IPv6), rigctld and flrig,
# with ARGS.
start() {
  port=4532
  flrig_port=12345
  ip netns exec "$server_ns" env QT_QPA_PLATFORM=offscreen "$program" --no-window \
    --rigctld "[::]:$port" --flrig "[::]:$flrig_port" "$@" 2>err.txt &
  pid=$!
  poll "ip netns exec $server_ns bash -c '(exec 3<>/dev/tcp/127.0.0.1/$port)' 2>/dev/null" ||
    fail "the program never listened"
  poll "ip netns exec $server_ns bash -c '(exec 3<>/dev/tcp/127.0.0.1/$flrig_port)' 2>/dev/null" ||
    fail "the program never listened for flrig"
}
stop() {
  kill -TERM "$pid"
  reap
  pid=""
}

# Not on the list: closed at accept, nothing answered, one line naming it.
start --rigctld-allow 10.231.7.99,fd00:231:8::/48
got=$(ask_from "$client_ns" 10.231.7.1 $'F 7030000\nf\n')
[ "$got" = "<closed>" ] || fail "a host not on the list was answered: '$got'"
got=$(ask_from "$client_ns" fd00:231:7::1 $'F 7030000\nf\n')
[ "$got" = "<closed>" ] || fail "an IPv6 host not on the list was answered: '$got'"
got=$(call_from "$client_ns" 10.231.7.1 rig.set_vfo "<double>7030000</double>")
[ "$got" = "<closed>" ] || fail "a host not on the list was answered on flrig: '$got'"
got=$(call_from "$client_ns" fd00:231:7::1 rig.set_vfo "<double>7030000</double>")
[ "$got" = "<closed>" ] || fail "an IPv6 host not on the list was answered on flrig: '$got'"
poll '[ "$(grep -c "refused .*: not on the allow-list" err.txt)" = 4 ]' ||
  fail "not one line for each refused connection"
for protocol in rigctld flrig; do
  grep -q "^zarrikon: $protocol: refused 10.231.7.2:[0-9]*: not on the allow-list$" err.txt ||
    fail "the IPv4 refusal on $protocol does not name the peer"
  grep -q "^zarrikon: $protocol: refused \[fd00:231:7::2\]:[0-9]*: not on the allow-list$" \
    err.txt || fail "the IPv6 refusal on $protocol does not name the peer"
done
grep -q "any host that can reach" err.txt && fail "warned although an allow-list bounds the hosts"
# This computer is always allowed, and the radio did not move.
got=$(ask_from "$server_ns" 127.0.0.1 $'f\nq\n')
[ "$got" = $'14088000\nRPRT 0\n<closed>' ] || fail "loopback after the refusals: '$got'"
got=$(call_from "$server_ns" 127.0.0.1 rig.get_vfo)
[ "$got" = 14088000 ] || fail "loopback on flrig after the refusals: '$got'"
stop

# The same under the one name for every port.
start --allow 10.231.7.99
got=$(call_from "$client_ns" 10.231.7.1 rig.get_vfo)
[ "$got" = "<closed>" ] || fail "--allow: a host not on the list was answered on flrig: '$got'"
got=$(ask_from "$client_ns" 10.231.7.1 $'f\n')
[ "$got" = "<closed>" ] || fail "--allow: a host not on the list was answered on rigctld: '$got'"
stop

# On the list, read-only: reads answer, changes answer RPRT -11.
start --rigctld-allow 10.231.7.0/24,fd00:231:7::2 --rigctld-read-only
got=$(ask_from "$client_ns" 10.231.7.1 $'f\nF 7030000\nM CW 0\n\\set_lock_mode 1\nf\nm\nq\n')
[ "$got" = $'14088000\nRPRT -11\nRPRT -11\nRPRT -11\n14088000\nRTTY\n0\nRPRT 0\n<closed>' ] ||
  fail "read-only from an allowed IPv4 host: '$got'"
got=$(ask_from "$client_ns" fd00:231:7::1 $'I 14060000\ni\nq\n')
[ "$got" = $'RPRT -11\n14088000\nRPRT 0\n<closed>' ] || fail "read-only from an allowed IPv6 host: '$got'"
for call in "rig.set_vfo <double>7030000</double>" "rig.set_vfoB <double>7030000</double>" \
  "rig.set_mode CW" "main.set_frequency <double>7030000</double>" "rig.set_split <i4>1</i4>"; do
  # shellcheck disable=SC2086
  got=$(call_from "$client_ns" 10.231.7.1 $call)
  case $got in
    "fault: "*"this client may only read"*) ;;
    *) fail "read-only on flrig: $call answered '$got'" ;;
  esac
done
got=$(call_from "$client_ns" fd00:231:7::1 rig.get_vfo)
[ "$got" = 14088000 ] || fail "read-only on flrig: the radio moved, or no read: '$got'"
grep -q "refused" err.txt && fail "an allowed host was refused"
grep -q "^zarrikon: rigctld: 10.231.7.2:[0-9]* connected$" err.txt ||
  fail "no line for the IPv4 client's connect"
grep -q "^zarrikon: flrig: 10.231.7.2:[0-9]* connected$" err.txt ||
  fail "no line for the IPv4 flrig client's connect"
stop

# A flood of connections from the other host, more than there are places,
# while a logger on this computer polls: the logger keeps its place and
# every poll is answered, and the lines on stderr are a few, not one per
# connection.
start
for port_now in $port $flrig_port; do
  ip netns exec "$server_ns" python3 - "$port_now" <<'PY' &
import socket, sys, time
port = int(sys.argv[1])
flrig = port != 4532
body = '<?xml version="1.0"?><methodCall><methodName>rig.get_vfo</methodName></methodCall>'
poll = (("POST / HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n%s"
         % (len(body), body)) if flrig else "f\n").encode()
s = socket.create_connection(("127.0.0.1", port), timeout=10)
deadline = time.time() + 8
while time.time() < deadline:
    s.sendall(poll)
    got = b""
    while b"14088000" not in got:
        b = s.recv(4096)
        if not b:
            sys.exit("the logger lost its connection")
        got += b
    time.sleep(0.1)
PY
  logger=$!
  sleep 0.5
  ip netns exec "$client_ns" python3 - "$port_now" <<'PY'
import socket, sys, time
kept = []
for i in range(200):
    try:
        kept.append(socket.create_connection(("10.231.7.1", int(sys.argv[1])), timeout=5))
    except OSError:
        pass
    time.sleep(0.01)
time.sleep(1)
PY
  wait "$logger" || fail "the logger on port $port_now lost its place to the flood"
done
lines=$(grep -c "10.231.7.2" err.txt)
# Some 400 connections, each a connect, a replacement and a disconnect: a
# few lines every two seconds instead.
[ "$lines" -le 100 ] || fail "$lines lines about the flooding host on stderr"
stop

# Without an allow-list the other host may change the radio, with today's
# warning.
start
got=$(ask_from "$client_ns" 10.231.7.1 $'F 14060000\nf\nq\n')
[ "$got" = $'RPRT 0\n14060000\nRPRT 0\n<closed>' ] || fail "without a list: '$got'"
grep -q "warning: rigctld on \[::\]:4532: any host that can reach" err.txt ||
  fail "no warning for [::] without an allow-list"
stop
echo "netns-allow: refused, allowed read-only, flooded and open runs as expected on both ports"
