#!/usr/bin/env bash
# Runs a test program with its windows on a blind operator's desktop: an X
# screen (Xvfb) under a window manager (openbox), a private D-Bus session
# with the accessibility bus, and Qt's bridge to it switched on, so that Qt's
# D-Bus thread runs beside ours (tests/lib/desktop.sh). Exits 77 (skipped)
# when a tool is missing.
#
# Usage: a11y_session.sh PROGRAM [ARGS...]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: a11y_session.sh PROGRAM [ARGS...]" >&2; exit 2; }
skip() { echo "a11y_session.sh: $1, skipped (scripts/deps.sh installs it)"; exit 77; }
# shellcheck source=tests/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/desktop.sh"
desktop_tools
desktop_start a11y_session.sh
# The program checks that the bridge is on rather than trusting the setup.
export ZARRIKON_EXPECT_ACCESSIBILITY=1
desktop_run "$@"
