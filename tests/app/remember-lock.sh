#!/usr/bin/env bash
# The lock rules at start and exit with --remember: the program, its windows
# offscreen, starts from a settings file that holds a calibration (one kept,
# one refused) on a system that refuses the tick real-time priority, ticks,
# and ends on SIGTERM. With the lock rules' checks on, a stderr write or a
# Qt post under the model's lock would stop it with a "lock rule broken"
# line; instead it ends with status 0 and its stderr holds exactly the
# expected lines: the refused value, where the file as it was is kept, and
# the real-time notice.
#
# Usage: remember-lock.sh PROGRAM WORK_DIR
# Exit 77 (skipped) only when real-time priority cannot be refused here (root
# without setpriv).
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
program=$1
start_case remember-lock "$2"

# The refusal: no real-time limit, and as root no CAP_SYS_NICE either.
ulimit -S -r 0 || fail "cannot lower the real-time priority limit"
refuse=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || {
    echo "SKIP: root without setpriv cannot be refused real-time priority"
    exit 77
  }
  refuse=(setpriv --bounding-set=-sys_nice --)
fi

mkdir -p home config/zarrikon cache data runtime
chmod 700 runtime
export HOME=$PWD/home XDG_CONFIG_HOME=$PWD/config XDG_CACHE_HOME=$PWD/cache \
  XDG_DATA_HOME=$PWD/data XDG_RUNTIME_DIR=$PWD/runtime ZARRIKON_LOCK_CHECKS=1
# The system's reason for the refusal in its English words.
export LC_ALL=C.UTF-8
conf=$PWD/config/zarrikon/zarrikon.conf
# 40 m at 134.217728 less 1e-7 of it (by bc; well inside the bound), 20 m at
# 1.05 times its 85.89934592 (by bc: 90.19431321600), far beyond it.
kept=134.2177145782272
cat >"$conf" <<CONF
version=2
band=40
mode=cw
receive=7030
transmit=7031
tuningStepHz=1000

[port sim]
calibration/40m=$kept
calibration/20m=90.194313216
CONF

run_until err.txt '[ "$(cat trace.txt 2>/dev/null | grep -c "^R 889 ")" -ge 10 ]' \
  "${refuse[@]}" "$program" --remember --trace trace.txt
! grep -q 'lock rule broken' err.txt || fail "a lock rule was broken"
[ "$(grep -c '^R 889 ' trace.txt)" -ge 10 ] || fail "the run never ticked"
[ "$rc" = 0 ] || fail "ended with status $rc"
settings="zarrikon: settings $conf: "
expected=(
  "${settings}[port sim] calibration/20m = \"90.194313216\" is 5 % from the 20 m default, beyond 0.1 %, refused: 20 m starts from the default"
  "${settings}the file as it was is kept as $conf.bad"
  "zarrikon: real-time priority 10 for the tick not granted (Operation not permitted); it runs at normal priority and may be late when the machine is busy"
)
for line in "${expected[@]}"; do
  [ "$(grep -cxF -- "$line" err.txt)" = 1 ] || fail "not once on stderr: $line"
done
# The refusal also opens the window's notice box, for which Qt's offscreen
# platform says what it cannot do; those lines are Qt's, not the program's.
ours=$(grep -cv '^This plugin does not support ' err.txt)
[ "$ours" = "${#expected[@]}" ] ||
  fail "stderr holds $ours lines of the program's, not the ${#expected[@]} expected"

# The kept calibration went back into the file as it was read; the refused
# one is in the copy beside it.
sed -n '/^\[port sim\]$/,$p' "$conf" | grep -qxF "calibration/40m=$kept" ||
  fail "the 40 m calibration not written back as $kept: $(cat "$conf")"
grep -qxF 'calibration/20m=90.194313216' "$conf.bad" || fail "the refused value is lost"
echo "remember-lock: status 0, the three expected lines, no lock rule broken"
