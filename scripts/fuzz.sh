#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each, one after the other, and prints
# per target the runs, the coverage (edges and features) and the corpus
# reached, and what it found. New inputs are kept in build/fuzz/fuzz/corpus,
# so campaigns build on each other; a finding is left in
# build/fuzz/fuzz/findings/<target>/ and makes the script fail.
#   scripts/fuzz.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
logs=build/fuzz/fuzz/logs
mkdir -p "$logs"

printf '%-12s %12s %9s %8s %8s %10s  %s\n' target runs runs/s edges features corpus findings
failed=0
while read -r name binary work seeds artifacts; do
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  log=$logs/$name.log
  status=0
  "$binary" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  # The last status line: "#N DONE cov: E ft: F corp: U/Sb ..."
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
  findings=none
  if [ "$status" -ne 0 ]; then
    failed=1
    findings="exit $status: $(grep -m1 -E 'ERROR|property broken|deadly signal' "$log" || true)"
    findings+=" ($(ls "$artifacts" | tr '\n' ' ')in $artifacts; log $log)"
  fi
  printf '%-12s %12s %9s %8s %8s %10s  %s\n' "$name" "${runs:-?}" "${rate:-?}" "${edges:-?}" \
    "${features:-?}" "${corpus:-?}" "$findings"
done <build/fuzz/fuzz/fuzz-targets.txt
exit "$failed"
