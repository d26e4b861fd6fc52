#!/usr/bin/env bash
# Installs what is needed, builds, and starts ZARRIKON with the simulated
# transceiver. Extra arguments go to the program (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec ./build/default/src/app/zarrikon "$@"
