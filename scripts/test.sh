#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the format check, the
# CI build (warnings are errors), the AddressSanitizer+UBSan build, the
# ThreadSanitizer build of the suites that start threads, and a short run of
# each fuzz target (scripts/fuzz.sh runs longer ones).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format-check.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# hamlib 4.7.2's client for the rigctld tests: built once, then reused.
hamlib=$(bash scripts/hamlib.sh | tail -n 1)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for preset in ci asan tsan; do
  cmake --preset "$preset" -DZARRIKON_HAMLIB_PREFIX="$hamlib" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The tsan build holds only the suites labelled "threads".
  labels=()
  [ "$preset" = tsan ] && labels=(-L threads)
  ctest --preset "$preset" -j "$jobs" --output-on-failure "${labels[@]}" 2>&1 | tee -a "$log"
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || exit "$status"
done
# Each fuzz target for 20 s, two at a time. Not in the log: the line that
# closes the output stays the test suite's summary.
cmake --preset fuzz -DZARRIKON_FUZZ_SECONDS=20 >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
echo "scripts/arm64.sh (the arm64 package, cross-built and run under qemu) is skipped: too long for this command; run it on its own"
# ctest lists skipped tests after its summary; end with the summary itself.
echo
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
