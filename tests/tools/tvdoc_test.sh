#!/usr/bin/env bash
# End-to-end test of tvdoc: the text of the saved Word fixture exactly as committed beside it, the exit status
# of a password-protected document (3), of a file that is no compound file (2) and of a damaged one (1), and
# a sample written by the tests' compound file writer read back.
# Usage: tvdoc_test.sh path/to/tvdoc path/to/fixture/folder
set -u
TVDOC=${1:?usage: tvdoc_test.sh path/to/tvdoc fixtures}
DATA=${2:?usage: tvdoc_test.sh path/to/tvdoc fixtures}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

check() {  # check DESCRIPTION WANT_STATUS ARGS...
  local what=$1 want=$2
  shift 2
  "$TVDOC" "$@" >"$WORK/out" 2>"$WORK/err"
  local status=$?
  if [[ "$status" != "$want" ]]; then
    echo "FAIL: $what: status $status (want $want): $(cat "$WORK/err")"
    failures=$((failures + 1))
  fi
}

check "saved document" 0 "$DATA/sample97.doc"
if ! cmp -s "$WORK/out" "$DATA/sample97.txt"; then
  echo "FAIL: saved document: text differs from sample97.txt"
  failures=$((failures + 1))
fi
check "password-protected" 3 "$DATA/sample97-password.doc"
grep -q "password-protected" "$WORK/err" || { echo "FAIL: no password message"; failures=$((failures + 1)); }
printf 'plain text' >"$WORK/plain.doc"
check "no compound file" 2 "$WORK/plain.doc"
head -c 1536 "$DATA/sample97.doc" >"$WORK/cut.doc"
check "cut short" 1 "$WORK/cut.doc"
check "write sample" 0 --write-sample "$WORK/sample.doc"
check "read sample" 0 "$WORK/sample.doc"
grep -q "a b" "$WORK/out" || { echo "FAIL: sample text"; failures=$((failures + 1)); }

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvdoc: all passed"
