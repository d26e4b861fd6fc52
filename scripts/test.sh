#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the format check, the
# CI build (warnings are errors) and the AddressSanitizer+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format-check.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
