# Helpers for the shell tests that run the built program, sourced by them.
#
# start_case CASE WORK_DIR: a fresh WORK_DIR to run in, with a window that
# nobody sees; a program left running by a failed check does not outlive
# the test. Then:
#   fail MESSAGE...        the case failed: says so, with the program's
#                          stderr (err.txt), and exits 1
#   poll CONDITION         polls the shell command CONDITION until it holds
#   run_until ERR CONDITION COMMAND...
#                          runs COMMAND until CONDITION holds, then SIGTERM
#   reap                   waits for the run in `pid` to end
#   lines_of FILE          its line count, 0 when it is not there
#   ask REQUEST            one request on a connection of its own to the
#                          rigctld port in `port`; the answer's first line
#   free_port              a loopback port free now, asked of the system
#   listens PORT           whether 127.0.0.1:PORT takes connections
#
# A loaded machine (other builds, a first start building the font cache) can
# be slow to start the program: every wait polls for up to a minute, and a
# run lasts until it has done what the case needs, not a fixed time.

start_case() {
  case_name=$1
  rm -rf "$2"
  mkdir -p "$2"
  cd "$2" || exit 1
  export QT_QPA_PLATFORM=offscreen
  pid=""
  trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null' EXIT
}

fail() {
  echo "$case_name: $*" >&2
  [ -s err.txt ] && { echo "--- stderr:" >&2; cat err.txt >&2; }
  exit 1
}

deadline_seconds=60

# False after the deadline, or at once when `pid` (if set) has ended.
poll() {
  local condition=$1 end=$((SECONDS + deadline_seconds))
  until eval "$condition"; do
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# After SIGTERM: SIGKILL and a failure if it still runs after the deadline.
# The run's exit status in rc.
reap() {
  poll 'false' || true
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "still running a minute after SIGTERM"; }
  wait "$pid"
  rc=$?
  pid=""
}

# COMMAND's stderr goes to ERR; its exit status is left in rc. Whether
# CONDITION came to hold is for the caller to check.
run_until() {
  local err=$1 condition=$2
  shift 2
  "$@" 2>"$err" &
  pid=$!
  poll "$condition" || true
  kill -TERM "$pid" 2>/dev/null
  reap
}

lines_of() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }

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

listens() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
