#!/usr/bin/env bash
# Installs what is needed, builds, and starts ZARRIKON with the simulated
# transceiver. Extra arguments go to the program (try --help):
#   bash scripts/start.sh --sim-key down
# The program is then ./build/default/src/app/zarrikon.
set -euo pipefail
cd "$(dirname "$0")/.."

# The window needs a display. Without one, say so before building; the
# window-less server, --help, --version, a -platform or -display of its own
# need none.
needs_display=1
for argument in "$@"; do
  case $argument in
    --no-window | --help | -h | --version | -platform | --platform | -display | --display)
      needs_display=0
      ;;
  esac
done
# A display the program can reach: a Wayland socket, or an X display, whose
# socket must be there when it is a local one (":0", "unix:0.0").
has_display() {
  local socket
  if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
    [[ -S $socket ]] && return 0
  fi
  if [[ -n ${DISPLAY:-} ]]; then
    if [[ $DISPLAY =~ ^(unix)?:([0-9]+)(\.[0-9]+)?$ ]]; then
      [[ -S /tmp/.X11-unix/X${BASH_REMATCH[2]} ]] && return 0
    else
      return 0  # a remote or forwarded display: Qt will tell
    fi
  fi
  # A platform that needs no display (offscreen, vnc, ...).
  case ${QT_QPA_PLATFORM:-} in
    "" | xcb* | wayland*) return 1 ;;
  esac
  return 0
}
if ((needs_display)) && ! has_display; then
  echo "start.sh: no display to open a window on (DISPLAY=${DISPLAY:-}," \
    "WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-}): run it on a desktop, or without" \
    "a window: bash scripts/start.sh --rigctld 4532 --no-window, or on a virtual" \
    "display: xvfb-run -a bash scripts/start.sh" >&2
  exit 1
fi

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec ./build/default/src/app/zarrikon "$@"
