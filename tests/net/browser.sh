#!/usr/bin/env bash
# A web page against the rigctld port, in a real browser: headless Chromium
# opens a page, served on loopback, whose script posts rigctld requests
# (F 7030000, \set_lock_mode 1) to the port with fetch (mode no-cors) and
# with a form, as any page open in a browser could. Called by CTest as
#   browser.sh PROGRAM WORK_DIR
# Both requests reach the port (a stderr line each names the closed
# connection) and change nothing: `f`, `i` and `m` answer as at the start-up
# and the mode is not locked, and the port trace gains only ticks that load
# the words the ticks before the page loaded (trace_ticks.py).
# Exit 77 (skipped) only when chromium is missing.
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start_case browser-post "$2"

browser=$(command -v chromium || command -v chromium-browser) || {
  echo "SKIP: chromium is not installed (scripts/deps.sh installs it)"
  exit 77
}

web=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$web" ] && kill -KILL "$web" 2>/dev/null' EXIT

ask() {
  local line=""
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf '%s\n' "$1" >&3
  IFS= read -r -t 10 line <&3
  exec 3<&-
  printf '%s' "$line"
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

for _ in 1 2 3 4 5; do
  port=$(free_port)
  "$program" --no-window --rigctld "$port" --trace trace.txt 2>err.txt &
  pid=$!
  poll '(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null' && break
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done
[ -n "$pid" ] || fail "the program never listened"
[ "$(ask f)" = 14088000 ] || fail "f before the browser: '$(ask f)', not the start-up's 14088000"
# The start-up done and three ticks after it (a key-line read each): the
# trace as it stands is what the page's requests must not add to.
poll '[ "$(grep -c "^R 889 " trace.txt 2>/dev/null)" -ge 3 ]' || fail "the trace shows no ticks"
before=$(lines_of trace.txt)

# The page: a fetch, then a form posted into a frame, each carrying requests
# that would retune the radio and lock its mode. The title says when both
# are done.
mkdir site
cat >site/index.html <<PAGE
<!DOCTYPE html>
<html><head><title>loading</title></head><body>
<iframe name="sink"></iframe>
<form id="form" method="POST" action="http://127.0.0.1:$port/" enctype="text/plain" target="sink">
<input type="hidden" name="x" value="
F 7030000
\\set_lock_mode 1
">
</form>
<script>
const body = "F 7030000\\n\\\\set_lock_mode 1\\n";
fetch("http://127.0.0.1:$port/", {method: "POST", mode: "no-cors", body: body})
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
  poll '(exec 3<>"/dev/tcp/127.0.0.1/$webport") 2>/dev/null' && break
  kill -KILL "$web" 2>/dev/null
  web=""
done
[ -n "$web" ] || fail "the page's server never listened"

# Root needs --no-sandbox; the profile is this run's own.
timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$PWD/profile" --virtual-time-budget=10000 \
  --dump-dom "http://127.0.0.1:$webport/index.html" >dom.html 2>browser.txt
grep -q '<title>done</title>' dom.html || fail "the page's script did not finish: $(head -c 400 dom.html)"

# Both reached the port: the fetch and the form, each closed with one line.
poll '[ "$(grep -c "^zarrikon: rigctld: closed 127.0.0.1:[0-9]*: it sent HTTP" err.txt)" -ge 2 ]' ||
  fail "the browser's two requests were not both closed as HTTP"
[ "$(ask f)" = 14088000 ] || fail "f after the browser: '$(ask f)', not 14088000"
[ "$(ask '\get_lock_mode')" = 0 ] || fail "the mode is locked after the browser"
[ "$(ask i)" = 14088000 ] || fail "i after the browser: '$(ask i)', not 14088000"
[ "$(ask m)" = RTTY ] || fail "m after the browser: '$(ask m)', not RTTY"
kill -TERM "$pid"
reap
[ "$rc" = 0 ] || fail "ended with status $rc"
ticks=$(python3 "$here/trace_ticks.py" trace.txt "$before" 2>&1) ||
  fail "the trace gained more than ticks after line $before: $ticks"
echo "browser-post: $(grep -c 'it sent HTTP' err.txt) HTTP connections closed; the radio unchanged;" \
  "trace after line $before: $ticks"
