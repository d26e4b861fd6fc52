#!/usr/bin/env bash
# Runs each of the canary's races (TsanCanary.cpp) and passes only when the
# thread checker reported every one, naming both of its accesses: a report
# that does not come means the suppressions in force hide races of our own.
# The suppressions are the ones in TSAN_OPTIONS (the tsan preset's, or the
# entry's own); without any, the preset's file, the second argument. The
# races to run follow it: all three when none is named.
#
# Usage: expect_race.sh CANARY SUPPRESSIONS [slot|event|copy]...
set -u
canary=$1
preset_rules=$2
shift 2
races=("$@")
[[ ${#races[@]} -gt 0 ]] || races=(slot event copy)
options=${TSAN_OPTIONS:-}
case ":$options:" in
  *:suppressions=*) ;;
  *) options="${options:+$options:}suppressions=$preset_rules" ;;
esac
echo "TSAN_OPTIONS=$options"
failed=0
for race in "${races[@]}"; do
  # The frames of the race's two accesses.
  case $race in
    slot) thread_frame=canaryWriteFromThread main_frame=canaryWriteFromQueuedCall ;;
    event) thread_frame=canaryWriteFromThread main_frame='~CanaryEvent' ;;
    copy) thread_frame=canaryWriteTextFromThread main_frame=QByteArray::QByteArray ;;
    *) echo "unknown race $race"; exit 2 ;;
  esac
  output=$(TSAN_OPTIONS="$options" "$canary" "$race" 2>&1)
  status=$?
  if ! grep -q '^WARNING: ThreadSanitizer: data race' <<<"$output"; then
    printf '%s\n' "$output"
    echo "FAIL ($race): no data race reported (exit $status): the suppressions hide a race of ours"
    failed=1
  elif ! grep -qF "$thread_frame" <<<"$output" || ! grep -qF "$main_frame" <<<"$output"; then
    printf '%s\n' "$output"
    echo "FAIL ($race): a report came, but not of the canary's two accesses"
    failed=1
  else
    echo "$race: reported, $thread_frame against $main_frame"
  fi
done
exit "$failed"
