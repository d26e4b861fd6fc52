#!/usr/bin/env bash
# Runs a test program with its windows on a blind operator's desktop: an X
# screen (Xvfb) under a window manager (openbox), a private D-Bus session
# with the accessibility bus, and Qt's bridge to it switched on, so that Qt's
# D-Bus thread runs beside ours. Exits 77 (skipped) when a tool is missing.
#
# Usage: a11y_session.sh PROGRAM [ARGS...]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: a11y_session.sh PROGRAM [ARGS...]" >&2; exit 2; }
skip() { echo "a11y_session.sh: $1, skipped (scripts/deps.sh installs it)"; exit 77; }
for tool in Xvfb openbox xprop dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool not found"
done
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $candidate ]] && launcher=$candidate && break
done
[[ -n $launcher ]] || skip "at-spi-bus-launcher (at-spi2-core) not found"

work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  for pid in $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Each wait is bounded by the clock, not by a count of tries: on a loaded
# machine, and under the thread checker, every try takes longer.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
end=$((SECONDS + 60))
until [[ -s $work/display ]] || ((SECONDS > end)); do sleep 0.05; done
[[ -s $work/display ]] || { echo "a11y_session.sh: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
end=$((SECONDS + 60))
until wm_running || ((SECONDS > end)); do
  if [[ -z $wm_pid ]] || ! kill -0 "$wm_pid" 2>/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
  fi
  sleep 0.1
done
wm_running || { echo "a11y_session.sh: openbox did not take the screen"; exit 1; }

# A home of its own, so that no setting of the machine counts.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The program checks that the bridge is on rather than trusting the setup.
export ZARRIKON_EXPECT_ACCESSIBILITY=1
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
' session "$launcher" "$@"
