#!/usr/bin/env bash
# End-to-end test of tvsheet: the text and the column headers of every generated fixture exactly as committed
# beside it, the exit status of password-protected files (3), of a file that is no Write file (2) and of a
# damaged one (1), and samples written by the tests' builders read back.
# Usage: tvsheet_test.sh path/to/tvsheet path/to/fixture/folder
set -u
TOOL=${1:?usage: tvsheet_test.sh path/to/tvsheet fixtures}
DATA=${2:?usage: tvsheet_test.sh path/to/tvsheet fixtures}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

check() {  # check DESCRIPTION WANT_STATUS ARGS...
  local what=$1 want=$2
  shift 2
  "$TOOL" "$@" >"$WORK/out" 2>"$WORK/err"
  local status=$?
  if [[ "$status" != "$want" ]]; then
    echo "FAIL: $what: status $status (want $want): $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
}

same() {  # same DESCRIPTION EXPECTED_FILE
  if ! cmp -s "$WORK/out" "$2"; then
    echo "FAIL: $1: output differs from $(basename "$2")"
    failures=$((failures + 1))
  fi
}

for entry in budget.wk1:123 plans.wk3:123 plans.wk4:123 budget.wq1:quattro plans.wq2:quattro plans.wb2:quattro \
  letter.wpd:wp memo.wri:wri; do
  name=${entry%%:*}
  kind=${entry##*:}
  check "$name" 0 --as "$kind" "$DATA/$name"
  same "$name" "$DATA/$name.txt"
  if [[ -f "$DATA/$name.headers" ]]; then
    check "$name headers" 0 --as "$kind" --headers "$DATA/$name"
    same "$name headers" "$DATA/$name.headers"
  fi
done

check "encrypted WordPerfect" 3 --as wp "$DATA/locked.wpd"
check "Lotus password record" 3 --as 123 "$DATA/locked.wk4"
grep -q "password-protected" "$WORK/err" || { echo "FAIL: no password message"; failures=$((failures + 1)); }
check "no Write file" 2 --as wri "$DATA/budget.wk1"
check "not a Quattro file" 1 --as quattro "$DATA/budget.wk1"
grep -q "File is not a QuattroPro file" "$WORK/err" || { echo "FAIL: no Quattro message"; failures=$((failures + 1)); }
check "missing file" 1 --as 123 "$WORK/none.wk1"
check "usage" 64 --as xls "$DATA/budget.wk1"
for kind in wp wri quattro 123; do
  check "write $kind sample" 0 --write-sample "$kind" "$WORK/sample.$kind"
  check "read $kind sample" 0 --as "$kind" "$WORK/sample.$kind"
  grep -q "Sample" "$WORK/out" || { echo "FAIL: $kind sample text"; failures=$((failures + 1)); }
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvsheet: all checks passed"
