#!/usr/bin/env bash
# End-to-end test of tvconvert without --as: the conversion masks choose the format of each fixture (PDF through
# the converter program, Word, WordPerfect, Write and Lotus in process), a protected PDF exits 3, a ".doc" that
# is plain text and a file no mask names exit 1. The settings come from an empty configuration folder, so the
# masks are the defaults.
# Usage: tvconvert_masks_test.sh path/to/tvconvert path/to/tests
set -u
TOOL=${1:?usage: tvconvert_masks_test.sh path/to/tvconvert tests}
TESTS=${2:?usage: tvconvert_masks_test.sh path/to/tvconvert tests}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" TMPDIR="$WORK"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

OLD=$TESTS/convert/data/oldformats
for file in letter.wpd memo.wri budget.wk1 budget.wq1; do
  "$TOOL" "$OLD/$file" | cmp -s - "$OLD/$file.txt" || fail "$file: text differs"
done
"$TOOL" "$TESTS/convert/data/word/sample97.doc" >"$WORK/out" 2>"$WORK/err" || fail "sample97.doc: status $?"
cmp -s <(tr -d '\r' <"$WORK/out") <(tr -d '\r' <"$TESTS/convert/data/word/sample97.txt") || fail "sample97.doc: text differs"
"$TOOL" "$TESTS/converters/data/pdf/multiscript.pdf" >"$WORK/out" 2>"$WORK/err" || fail "pdf: status $? $(cat "$WORK/err")"
grep -q "The quick brown fox" "$WORK/out" || fail "pdf: text missing"
"$TOOL" "$TESTS/converters/data/pdf/encrypted.pdf" >/dev/null 2>"$WORK/err"
status=$?
[[ $status == 3 ]] || fail "encrypted pdf: status $status"
grep -q "password-protected" "$WORK/err" || fail "encrypted pdf: no password message"
printf 'plain text, no document\n' >"$WORK/plain.doc"
cp "$OLD/letter.wpd" "$WORK/letter.txt"
for file in plain.doc letter.txt; do
  "$TOOL" "$WORK/$file" >/dev/null 2>&1
  status=$?
  [[ $status == 1 ]] || fail "$file: status $status (want 1)"
done
# The converter's temporary files are gone once the tool has ended.
leftovers=$(find "$WORK" -name 'tvc*' | wc -l)
[[ $leftovers == 0 ]] || fail "$leftovers temporary files left"
exit $((failures > 0))
