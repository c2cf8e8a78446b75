#!/usr/bin/env bash
# End-to-end test of tvconvert's Word format: the saved fixture gives the text committed beside it (line ends
# aside), a password-protected copy exits 3 with the password message, a file that is no document exits 1.
# Usage: tvconvert_word_test.sh path/to/tvconvert path/to/word/fixtures
set -u
TOOL=${1:?usage: tvconvert_word_test.sh path/to/tvconvert fixtures}
DATA=${2:?usage: tvconvert_word_test.sh path/to/tvconvert fixtures}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$TOOL" --as word "$DATA/sample97.doc" >"$WORK/out" 2>"$WORK/err" || fail "saved document: status $? $(cat "$WORK/err")"
cmp -s <(tr -d '\r' <"$WORK/out") <(tr -d '\r' <"$DATA/sample97.txt") || fail "saved document: text differs"
"$TOOL" --as word "$DATA/sample97-password.doc" >"$WORK/out" 2>"$WORK/err"
status=$?
[[ $status == 3 ]] || fail "password-protected: status $status"
grep -q "password-protected" "$WORK/err" || fail "password-protected: no password message"
printf 'plain text, no document\n' >"$WORK/plain.doc"
"$TOOL" --as word "$WORK/plain.doc" >"$WORK/out" 2>"$WORK/err"
status=$?
[[ $status == 1 ]] || fail "plain text: status $status"
exit $((failures > 0))
