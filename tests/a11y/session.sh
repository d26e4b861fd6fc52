#!/usr/bin/env bash
# Runs a reader's script against zarrikon as a blind operator's desktop has
# it: an X screen (Xvfb) under a window manager (openbox), a private D-Bus
# session with the accessibility bus and its registry, and Qt's bridge to it
# switched on. Exits 77 (skipped) when a tool is missing.
#
# Usage: session.sh ZARRIKON SCRIPT.py [ARGS...]
set -euo pipefail
program=${1:?usage: session.sh ZARRIKON SCRIPT.py [ARGS...]}
script=${2:?usage: session.sh ZARRIKON SCRIPT.py [ARGS...]}
shift 2
skip() { echo "session.sh: $1, skipped (scripts/deps.sh installs it)"; exit 77; }
for tool in Xvfb openbox xprop dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || skip "$tool not found"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $candidate ]] && launcher=$candidate && break
done
[[ -n $launcher ]] || skip "at-spi-bus-launcher (at-spi2-core) not found"
# The interpreter that has pyatspi: Debian's, whatever python3 comes first.
python=
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
  [[ -n $candidate ]] && "$candidate" -c 'import pyatspi' 2>/dev/null && python=$candidate && break
done
[[ -n $python ]] || skip "python3-pyatspi not found"

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  for pid in $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Each wait is bounded by the clock, not by a count of tries: on a loaded
# machine every try takes longer.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
end=$((SECONDS + 60))
until [[ -s $work/display ]] || ((SECONDS > end)); do sleep 0.05; done
[[ -s $work/display ]] || { echo "session.sh: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
# Without a window manager no window is made active and a reader presents
# nothing: start it again should it die before it has taken the screen.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
end=$((SECONDS + 60))
until wm_running || ((SECONDS > end)); do
  if [[ -z $wm_pid ]] || ! kill -0 "$wm_pid" 2>/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
  fi
  sleep 0.1
done
wm_running || { echo "session.sh: openbox did not take the screen"; exit 1; }

# A home of its own, so that no setting of the machine's reader counts.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export ZARRIKON_WORK=$work
# The source tree stays as it is.
export PYTHONDONTWRITEBYTECODE=1
# The bus launcher starts the accessibility bus; the registry is started on
# it when the first client asks.
dbus-run-session -- bash -c '
  "$1" --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  shift
  status=0
  "$@" || status=$?
  kill "$launcher_pid" 2>/dev/null || true
  exit "$status"
' session "$launcher" "$python" "$script" "$program" "$@" 2> >(grep -v 'fd limit' >&2)
