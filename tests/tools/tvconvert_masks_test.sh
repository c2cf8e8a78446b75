#!/usr/bin/env bash
# End-to-end test of tvconvert without --as: the conversion masks choose the format of each fixture (PDF through
# the converter program, Word, WordPerfect, Write and Lotus in process), a protected PDF exits 3, a ".doc" that
# is plain text, a file no mask names and a PDF without text exit 1 and say which of these it is; damaged
# workbooks exit 2 naming the damage. The settings come from an empty configuration folder, so the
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
: >"$WORK/report.docx"
# A page that only paints a rectangle: what a scanned document gives.
printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n%s\n%s\n%s\n' \
  '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R>>endobj' \
  '4 0 obj<</Length 28>>stream\n10 10 180 180 re f\nendstream\nendobj' 'trailer<</Root 1 0 R>>\n%%EOF' >"$WORK/scan.pdf"
# Each file without text says why on standard error.
for case in 'plain.doc:not a document of the format "word"' 'letter.txt:matches none of the conversion masks' \
  'report.docx:matches none of the conversion masks' 'scan.pdf:holds no text'; do
  file=${case%%:*} why=${case#*:}
  "$TOOL" "$WORK/$file" >/dev/null 2>"$WORK/err"
  status=$?
  [[ $status == 1 ]] || fail "$file: status $status (want 1)"
  grep -F "$WORK/$file: " "$WORK/err" | grep -qF "$why" || fail "$file: said: $(cat "$WORK/err")"
done
# A damaged workbook names its damage; the converter program did not crash.
head -c 3000 "$TESTS/converters/data/xls/calc97.xls" >"$WORK/cut.xls"
printf 'PK\003\004zz' >"$WORK/cut.xlsx"
for file in cut.xls cut.xlsx; do
  "$TOOL" "$WORK/$file" >/dev/null 2>"$WORK/err"
  status=$?
  [[ $status == 2 ]] || fail "$file: status $status (want 2)"
  grep -q "^The workbook cannot be read: The .* is damaged: " "$WORK/err" || fail "$file: said: $(cat "$WORK/err")"
done
# The converter's temporary files are gone once the tool has ended.
leftovers=$(find "$WORK" -name 'tvc*' | wc -l)
[[ $leftovers == 0 ]] || fail "$leftovers temporary files left"
exit $((failures > 0))
