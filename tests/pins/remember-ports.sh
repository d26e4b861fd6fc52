#!/usr/bin/env bash
# --remember keeps the calibration per port: a trim kept for the simulated
# transceiver never reaches the parallel port. On the fake parallel port of
# zarrikon_fakepins, a --remember run with a file whose only calibration is
# sim's (20 m, +1 ppm) sends, access for access, what a run without
# --remember sends; the same trim under the parallel port's own name changes
# its words (so the comparison can tell). Sim's section is written back as
# it was. Called by CTest as
#   remember-ports.sh FAKE_PROGRAM WORK_DIR
set -uo pipefail
# shellcheck source=tests/lib/program-run.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/program-run.sh"
fake=$1
start_case remember-ports "$2"

reads() {
  local n
  n=$(grep -c '^R 889 ' "$1" 2>/dev/null)
  echo "${n:-0}"
}
# run NAME [OPTION...]: the fake program on the parallel port, its settings
# under NAME/, until its trace NAME.txt holds ten key-line reads.
run() {
  local name=$1
  shift
  mkdir -p "$name"
  run_until "$name-err.txt" "[ \"\$(reads $name.txt)\" -ge 10 ]" \
    env XDG_CONFIG_HOME="$PWD/$name" "$fake" --port /dev/parport0 --trace "$name.txt" "$@"
  cp "$name-err.txt" err.txt
  [ "$(reads "$name.txt")" -ge 10 ] || fail "$name: the trace did not reach ten key-line reads"
  [ "$rc" -eq 0 ] || fail "$name: exit status $rc"
}
# 85.89934592 * 1.000001 = 85.89943181934592 (bc)
trim='calibration/20m=85.89943181934592'
settings() {
  mkdir -p "$1/zarrikon"
  printf 'version=2\n\n[port %s]\n%s\n' "$2" "$trim" >"$1/zarrikon/zarrikon.conf"
}
# Whether the two traces agree over the shorter one's length.
alike() {
  local n
  n=$(lines_of "$1")
  [ "$(lines_of "$2")" -lt "$n" ] && n=$(lines_of "$2")
  cmp -s <(head -n "$n" "$1") <(head -n "$n" "$2")
}

settings simtrim sim
settings owntrim /dev/parport0
run plain
run simtrim --remember
run owntrim --remember

alike plain.txt simtrim.txt || fail "sim's calibration reached the parallel port"
alike plain.txt owntrim.txt && fail "the parallel port's own calibration changed nothing"
sed -n '/^\[port sim\]$/,/^$/p' simtrim/zarrikon/zarrikon.conf | grep -qxF "$trim" ||
  fail "sim's calibration was not written back: $(cat simtrim/zarrikon/zarrikon.conf)"
echo "PASS: sim's trim stays with sim"
