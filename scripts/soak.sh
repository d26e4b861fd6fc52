#!/usr/bin/env bash
# Soaks the built program for MINUTES (default 10): window-less with the
# simulated transceiver, the key going up and down at random and 16 network
# clients sending valid and invalid requests; then checks memory, framing,
# the tick's period and the trace. Builds the default preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target zarrikon zarrikon_soak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/default/tests/soak/zarrikon_soak ./build/default/src/app/zarrikon "$((minutes * 60))" "$work"
