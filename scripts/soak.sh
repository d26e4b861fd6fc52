#!/usr/bin/env bash
# Soaks the built program for MINUTES (default 10): window-less with the
# simulated transceiver, the key going up and down at random and 16 network
# clients sending valid and invalid requests; then checks memory, framing,
# the tick's period and the trace. The tick's longest gap may exceed that of
# a plain Qt 100 ms timer run beside it by MARGIN_MS (default 5). Builds the
# default preset first.
#
#   scripts/soak.sh [MINUTES [MARGIN_MS]]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
margin_ms=${2:-5}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zarrikon zarrikon_soak \
  zarrikon_plain_timer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/default/tests/soak/zarrikon_soak ./build/default/src/app/zarrikon \
  ./build/default/tests/soak/zarrikon_plain_timer "$((minutes * 60))" "$work" "$margin_ms"
