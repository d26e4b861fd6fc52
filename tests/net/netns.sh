#!/usr/bin/env bash
# --rigctld-allow and --rigctld-read-only from a second address: two network
# namespaces of this test's own joined by a veth pair, the program in one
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

# The program in its namespace on [::] (IPv4 and IPv6), with ARGS.
start() {
  port=4532
  ip netns exec "$server_ns" env QT_QPA_PLATFORM=offscreen "$program" --no-window \
    --rigctld "[::]:$port" "$@" 2>err.txt &
  pid=$!
  poll "ip netns exec $server_ns bash -c '(exec 3<>/dev/tcp/127.0.0.1/$port)' 2>/dev/null" ||
    fail "the program never listened"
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
poll '[ "$(grep -c "refused .*: not in --rigctld-allow" err.txt)" = 2 ]' ||
  fail "not one line for each refused connection"
grep -q "^zarrikon: rigctld: refused 10.231.7.2:[0-9]*: not in --rigctld-allow$" err.txt ||
  fail "the IPv4 refusal does not name the peer"
grep -q "^zarrikon: rigctld: refused \[fd00:231:7::2\]:[0-9]*: not in --rigctld-allow$" err.txt ||
  fail "the IPv6 refusal does not name the peer"
grep -q "any host that can reach" err.txt && fail "warned although an allow-list bounds the hosts"
# This computer is always allowed, and the radio did not move.
got=$(ask_from "$server_ns" 127.0.0.1 $'f\nq\n')
[ "$got" = $'14088000\nRPRT 0\n<closed>' ] || fail "loopback after the refusals: '$got'"
stop

# On the list, read-only: reads answer, changes answer RPRT -11.
start --rigctld-allow 10.231.7.0/24,fd00:231:7::2 --rigctld-read-only
got=$(ask_from "$client_ns" 10.231.7.1 $'f\nF 7030000\nM CW 0\n\\set_lock_mode 1\nf\nm\nq\n')
[ "$got" = $'14088000\nRPRT -11\nRPRT -11\nRPRT -11\n14088000\nRTTY\n0\nRPRT 0\n<closed>' ] ||
  fail "read-only from an allowed IPv4 host: '$got'"
got=$(ask_from "$client_ns" fd00:231:7::1 $'I 14060000\ni\nq\n')
[ "$got" = $'RPRT -11\n14088000\nRPRT 0\n<closed>' ] || fail "read-only from an allowed IPv6 host: '$got'"
grep -q "refused" err.txt && fail "an allowed host was refused"
grep -q "^zarrikon: rigctld: 10.231.7.2:[0-9]* connected$" err.txt ||
  fail "no line for the IPv4 client's connect"
stop

# Without an allow-list the other host may change the radio, with today's
# warning.
start
got=$(ask_from "$client_ns" 10.231.7.1 $'F 14060000\nf\nq\n')
[ "$got" = $'RPRT 0\n14060000\nRPRT 0\n<closed>' ] || fail "without a list: '$got'"
grep -q "warning: rigctld on \[::\]:4532: any host that can reach" err.txt ||
  fail "no warning for [::] without an allow-list"
stop
echo "netns-allow: refused, allowed read-only and open runs as expected"
