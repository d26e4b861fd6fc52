#!/usr/bin/env bash
# A web page against the program's ports, in a real browser: headless
# Chromium opens a page, served on loopback, whose script posts requests
# that would retune the radio to the port with fetch (mode no-cors) and
# with a form (text/plain), as any page open in a browser could. Called by
# CTest as
#   browser.sh PROGRAM WORK_DIR [rigctld|flrig|rebind]
# rigctld (the default): the page posts F 7030000 and \set_lock_mode 1;
# both requests reach the port (a stderr line each names the closed
# connection) and change nothing: `f`, `i` and `m` answer as at the
# start-up and the mode is not locked.
# flrig: the page posts XML-RPC calls of rig.set_vfo (7030 kHz) and
# rig.set_mode (CW) through a relay that records each answer's status
# line: both reach the flrig port and are refused by their heads (403 or
# 415); the rigctld port reads the start-up's frequency and mode.
# rebind: DNS rebinding, the page's own origin pointing at the rigctld port.
# Chromium resolves rebind.test to 127.0.0.1 (--host-resolver-rules) and
# loads the page from a helper on a port of its own; every later connection
# to that port the helper relays to the rigctld port, as if the name now led
# there. The page's fetch calls are then same-origin, with no preflight, and
# their methods are rigctld requests (F7030000, GBAND_DOWN, +GMCL,
# GFROM_VFO): each reaches the port as "METHOD / HTTP/1.1" and is closed as
# HTTP, nothing run.
# Every way the port trace gains only ticks that load the words the ticks
# before the page loaded (trace_ticks.py).
# Exit 77 (skipped) only when chromium is missing.
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target=${3:-rigctld}
start_case "browser-post-$target" "$2"

browser=$(command -v chromium || command -v chromium-browser) || {
  echo "SKIP: chromium is not installed (scripts/deps.sh installs it)"
  exit 77
}

web=""
relay=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$web" ] && kill -KILL "$web" 2>/dev/null; [ -n "$relay" ] && kill -KILL "$relay" 2>/dev/null' EXIT

for _ in 1 2 3 4 5; do
  port=$(free_port)
  if [ "$target" = flrig ]; then
    flrig_port=$(free_port)
    "$program" --no-window --rigctld "$port" --flrig "$flrig_port" --trace trace.txt 2>err.txt &
    pid=$!
    poll 'listens "$port" && listens "$flrig_port"' && break
  else
    "$program" --no-window --rigctld "$port" --trace trace.txt 2>err.txt &
    pid=$!
    poll 'listens "$port"' && break
  fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || fail "the program never listened"
[ "$(ask f)" = 14088000 ] || fail "f before the browser: '$(ask f)', not the start-up's 14088000"
step_before=$(ask '\get_ts')
# The start-up done and three ticks after it (a key-line read each): the
# trace as it stands is what the page's requests must not add to.
poll '[ "$(grep -c "^R 889 " trace.txt 2>/dev/null)" -ge 3 ]' || fail "the trace shows no ticks"
before=$(lines_of trace.txt)

if [ "$target" = rebind ]; then
  cat >rebind.py <<'REBIND'
import socket, sys, threading
page = open("page.html", "rb").read()
listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
log = open("rebind.txt", "a", buffering=1)
def pipe(source, sink):
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass
def serve(client):
    first = client.recv(65536)
    if first.startswith(b"GET /index.html "):
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                       b"Content-Length: %d\r\n\r\n%s" % (len(page), page))
        client.close()
        return
    # The name now leads to the rigctld port.
    log.write(first.split(b"\r\n")[0].decode(errors="replace") + "\n")
    upstream = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    upstream.sendall(first)
    threading.Thread(target=pipe, args=(client, upstream), daemon=True).start()
    pipe(upstream, client)
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
REBIND
  cat >page.html <<'PAGE'
<!DOCTYPE html>
<html><head><title>loading</title></head><body>
<script>
(async () => {
  for (const method of ["F7030000", "GBAND_DOWN", "+GMCL", "GFROM_VFO"]) {
    try {
      await fetch("/", {method: method, body: "F 7030000\n\\set_lock_mode 1\n"});
    } catch (e) {}
  }
  document.title = "done";
})();
</script>
</body></html>
PAGE
  python3 rebind.py "$port" >rebind-port.txt 2>rebind-err.txt &
  relay=$!
  poll '[ -s rebind-port.txt ]' || fail "the rebinding helper never listened"
  rebind_port=$(head -1 rebind-port.txt)
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$PWD/profile" --virtual-time-budget=10000 \
    --host-resolver-rules="MAP rebind.test 127.0.0.1" \
    --dump-dom "http://rebind.test:$rebind_port/index.html" >dom.html 2>browser.txt
  grep -q '<title>done</title>' dom.html || fail "the page's script did not finish: $(head -c 400 dom.html)"
  for method in F7030000 GBAND_DOWN +GMCL GFROM_VFO; do
    grep -qx "$method / HTTP/1.1" rebind.txt ||
      fail "the page's $method did not reach the port as its request line: $(cat rebind.txt)"
  done
  poll '[ "$(grep -c "^zarrikon: rigctld: closed 127.0.0.1:[0-9]*: it sent HTTP" err.txt)" -ge 4 ]' ||
    fail "the page's same-origin requests were not all closed as HTTP"
  [ "$(ask '\get_lock_mode')" = 0 ] || fail "the mode is locked after the browser"
  [ "$(ask '\get_ts')" = "$step_before" ] || fail "the step changed after the browser"
else
# Where the page posts: the rigctld port itself, or for flrig a relay in
# front of its port that writes each answer's status line to relay.txt
# (the page cannot read a refused answer; the relay can).
if [ "$target" = flrig ]; then
  cat >relay.py <<'RELAY'
import socket, sys, threading
listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
log = open("relay.txt", "a", buffering=1)
def pipe(source, sink, first_line):
    seen = b""
    try:
        while data := source.recv(65536):
            if first_line and b"\r\n" not in seen:
                seen += data
                if b"\r\n" in seen:
                    log.write(seen.split(b"\r\n")[0].decode(errors="replace") + "\n")
            sink.sendall(data)
    except OSError:
        pass
    for end in (sink,):
        try:
            end.shutdown(socket.SHUT_WR)
        except OSError:
            pass
def serve(client):
    upstream = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
    threading.Thread(target=pipe, args=(client, upstream, False), daemon=True).start()
    pipe(upstream, client, True)
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],), daemon=True).start()
RELAY
  python3 relay.py "$flrig_port" >relay-port.txt 2>relay-err.txt &
  relay=$!
  poll '[ -s relay-port.txt ]' || fail "the relay never listened"
  post_port=$(head -1 relay-port.txt)
  call() {
    printf '<?xml version="1.0"?><methodCall><methodName>%s</methodName><params><param><value>%s</value></param></params></methodCall>' "$1" "$2"
  }
  set_vfo=$(call rig.set_vfo '<double>7030000</double>')
  set_mode=$(call rig.set_mode CW)
  # A text/plain form sends name=value: the name holds the call up to its
  # first '=', the value the rest, so the body is the call itself.
  form_name=${set_mode%%=*}
  form_value=${set_mode#*=}
  fetch_body=$set_vfo
else
  post_port=$port
  form_name=x
  form_value=$'\nF 7030000\n\\set_lock_mode 1\n'
  fetch_body=$'F 7030000\n\\set_lock_mode 1\n'
fi
js_string() { python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$1"; }
html_attr() { python3 -c 'import html, sys; print(html.escape(sys.argv[1], quote=True))' "$1"; }

# The page: a fetch, then a form posted into a frame, each carrying requests
# that would retune the radio. The title says when both are done.
mkdir site
cat >site/index.html <<PAGE
<!DOCTYPE html>
<html><head><title>loading</title></head><body>
<iframe name="sink"></iframe>
<form id="form" method="POST" action="http://127.0.0.1:$post_port/" enctype="text/plain" target="sink">
<input type="hidden" name="$(html_attr "$form_name")" value="$(html_attr "$form_value")">
</form>
<script>
const body = $(js_string "$fetch_body");
fetch("http://127.0.0.1:$post_port/", {method: "POST", mode: "no-cors", body: body})
  .catch(() => {})
  .finally(() => {
    document.getElementById("form").submit();
    setTimeout(() => { document.title = "done"; }, 1500);
  });
</script>
</body></html>
PAGE
for _ in 1 2 3 4 5; do
  webport=$(free_port)
  python3 -m http.server --bind 127.0.0.1 --directory site "$webport" 2>web.txt >&2 &
  web=$!
  poll 'listens "$webport"' && break
  kill -KILL "$web" 2>/dev/null
  web=""
done
[ -n "$web" ] || fail "the page's server never listened"

# Root needs --no-sandbox; the profile is this run's own.
timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$PWD/profile" --virtual-time-budget=10000 \
  --dump-dom "http://127.0.0.1:$webport/index.html" >dom.html 2>browser.txt
grep -q '<title>done</title>' dom.html || fail "the page's script did not finish: $(head -c 400 dom.html)"

fi

# Both reached the port: the fetch and the form, each refused.
if [ "$target" = rebind ]; then
  :
elif [ "$target" = flrig ]; then
  poll '[ "$(lines_of relay.txt)" -ge 2 ]' ||
    fail "the browser's two requests did not both reach the flrig port: $(cat relay.txt 2>/dev/null)"
  grep -qv '^HTTP/1.1 \(403 Forbidden\|415 Unsupported Media Type\)$' relay.txt &&
    fail "a browser's request was not refused by its head: $(cat relay.txt)"
else
  poll '[ "$(grep -c "^zarrikon: rigctld: closed 127.0.0.1:[0-9]*: it sent HTTP" err.txt)" -ge 2 ]' ||
    fail "the browser's two requests were not both closed as HTTP"
  [ "$(ask '\get_lock_mode')" = 0 ] || fail "the mode is locked after the browser"
fi
[ "$(ask f)" = 14088000 ] || fail "f after the browser: '$(ask f)', not 14088000"
[ "$(ask i)" = 14088000 ] || fail "i after the browser: '$(ask i)', not 14088000"
[ "$(ask m)" = RTTY ] || fail "m after the browser: '$(ask m)', not RTTY"
kill -TERM "$pid"
reap
[ "$rc" = 0 ] || fail "ended with status $rc"
ticks=$(python3 "$here/trace_ticks.py" trace.txt "$before" 2>&1) ||
  fail "the trace gained more than ticks after line $before: $ticks"
if [ "$target" = rebind ]; then
  echo "browser-rebind: $(tr '\n' ';' <rebind.txt) closed as HTTP; the radio unchanged;" \
    "trace after line $before: $ticks"
elif [ "$target" = flrig ]; then
  echo "browser-post-flrig: refused $(tr '\n' ';' <relay.txt) the radio unchanged;" \
    "trace after line $before: $ticks"
else
  echo "browser-post: $(grep -c 'it sent HTTP' err.txt) HTTP connections closed; the radio unchanged;" \
    "trace after line $before: $ticks"
fi
