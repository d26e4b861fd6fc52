# shellcheck shell=bash
# A blind operator's desktop for the tests that run windows, sourced by
# them: an X screen (Xvfb) under a window manager (openbox), a home of its
# own, and a private D-Bus session with the accessibility bus.
#
# The sourcing script defines skip MESSAGE (exit 77), then calls:
#   desktop_tools TOOL...  skips unless Xvfb, openbox, xprop, dbus-run-session,
#                          the bus launcher (in `launcher`) and each TOOL are here
#   desktop_start NAME     starts the screen and the window manager in a fresh
#                          directory `work` (removed at exit); NAME begins
#                          its messages
#   desktop_run COMMAND... runs COMMAND in the private D-Bus session with the
#                          accessibility bus started; its status is returned

desktop_tools() {
  local tool candidate
  for tool in Xvfb openbox xprop dbus-run-session "$@"; do
    command -v "$tool" >/dev/null || skip "$tool not found"
  done
  launcher=
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x $candidate ]] && launcher=$candidate && break
  done
  [[ -n $launcher ]] || skip "at-spi-bus-launcher (at-spi2-core) not found"
}

desktop_start() {
  local name=$1 end
  work=$(mktemp -d)
  xvfb_pid=
  wm_pid=
  trap desktop_cleanup EXIT
  # Each wait is bounded by the clock, not by a count of tries: on a loaded
  # machine, and under the thread checker, every try takes longer.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  end=$((SECONDS + 60))
  until [[ -s $work/display ]] || ((SECONDS > end)); do sleep 0.05; done
  [[ -s $work/display ]] || { echo "$name: Xvfb did not start"; exit 1; }
  DISPLAY=:$(head -n 1 "$work/display")
  export DISPLAY
  # Without a window manager no window is made active and a reader presents
  # nothing: start it again should it die before it has taken the screen.
  end=$((SECONDS + 60))
  until desktop_wm_running || ((SECONDS > end)); do
    if [[ -z $wm_pid ]] || ! kill -0 "$wm_pid" 2>/dev/null; then
      openbox --sm-disable >/dev/null 2>&1 &
      wm_pid=$!
    fi
    sleep 0.1
  done
  desktop_wm_running || { echo "$name: openbox did not take the screen"; exit 1; }
  # A home of its own, so that no setting of the machine counts.
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

desktop_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

desktop_cleanup() {
  local pid
  for pid in $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

desktop_run() {
  # The bus launcher starts the accessibility bus; the registry is started
  # on it when the first client asks.
  dbus-run-session -- bash -c '
    "$1" --launch-immediately >/dev/null 2>&1 &
    launcher_pid=$!
    shift
    status=0
    "$@" || status=$?
    kill "$launcher_pid" 2>/dev/null || true
    exit "$status"
  ' session "$launcher" "$@"
}
