#!/usr/bin/env bash
# Runs a reader's script against zarrikon as a blind operator's desktop has
# it: an X screen (Xvfb) under a window manager (openbox), a private D-Bus
# session with the accessibility bus and its registry, and Qt's bridge to it
# switched on (tests/lib/desktop.sh). Exits 77 (skipped) when a tool is
# missing.
#
# Usage: session.sh ZARRIKON SCRIPT.py [ARGS...]
set -euo pipefail
program=${1:?usage: session.sh ZARRIKON SCRIPT.py [ARGS...]}
script=${2:?usage: session.sh ZARRIKON SCRIPT.py [ARGS...]}
shift 2
skip() { echo "session.sh: $1, skipped (scripts/deps.sh installs it)"; exit 77; }
# shellcheck source=tests/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/desktop.sh"
desktop_tools xdotool
# The interpreter that has pyatspi: Debian's, whatever python3 comes first.
python=
for candidate in /usr/bin/python3 "$(command -v python3 || true)"; do
  [[ -n $candidate ]] && "$candidate" -c 'import pyatspi' 2>/dev/null && python=$candidate && break
done
[[ -n $python ]] || skip "python3-pyatspi not found"

desktop_start session.sh
export ZARRIKON_WORK=$work
# The source tree stays as it is.
export PYTHONDONTWRITEBYTECODE=1
desktop_run "$python" "$script" "$program" "$@" 2> >(grep -v 'fd limit' >&2)
