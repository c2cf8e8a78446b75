#!/usr/bin/env bash
# End-to-end test of tvrun: a search over a folder listing the matched files with their counts (one worker and
# several), find-files without terms, a stored selection, a results document written and read back by tvstore,
# a sequence of two steps, an executed replace with backups and its undo history, a compile error (status 2, the
# step named) and files that cannot be loaded.
# Usage: tvrun_test.sh path/to/tvrun path/to/tvstore
set -u
TVRUN=${1:?usage: tvrun_test.sh path/to/tvrun path/to/tvstore}
TVSTORE=${2:?usage: tvrun_test.sh path/to/tvrun path/to/tvstore}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check DESCRIPTION WANT_STATUS WANT_STDOUT -- ARGS...
check() {
  local what=$1 status=$2 out=$3
  shift 4
  "$TVRUN" "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  local gotOut
  gotOut=$(cat "$WORK/out")
  if [[ "$got" != "$status" || "$gotOut" != "$out" ]]; then
    fail "$what: status $got (want $status)"
    echo "  stdout: '$gotOut'"
    echo "  want:   '$out'"
    echo "  stderr: '$(cat "$WORK/err")'"
  fi
}

D="$WORK/data"
mkdir -p "$D/sub/deeper"
printf 'a needle and a needle' >"$D/a.txt"
printf 'nothing here' >"$D/b.txt"
printf 'needle' >"$D/sub/c.txt"
printf 'needles\nneedle' >"$D/sub/deeper/d.txt"

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
SEARCH='<action actiontype="search" searchtype="literal"><searchtext>needle</searchtext></action>'
printf '%s<actionfile>%s</actionfile>%s\n' "$H" "$SEARCH" "$E" >"$WORK/s.tva"
printf '%s<actionfile><action actiontype="find" searchtype="literal"/></actionfile>%s\n' "$H" "$E" >"$WORK/f.tva"
printf '%s<actionfile><action actiontype="search" searchtype="regex"><searchtext>(open</searchtext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/bad.tva"

MATCHED="$D/a.txt	2
$D/sub/c.txt	1
$D/sub/deeper/d.txt	2"
for threads in 1 3; do
  check "search with $threads workers" 0 "$MATCHED" -- --threads "$threads" "$WORK/s.tva" "$D"
done
check "one drive, its own worker" 0 "$MATCHED" -- --threads 2 --per-drive "$WORK/s.tva" "$D"
check "find without terms" 0 "$D/a.txt	0
$D/b.txt	0
$D/sub/c.txt	0
$D/sub/deeper/d.txt	0" -- "$WORK/f.tva" "$D/"

# A stored selection: only the marked subfolder, without its own subfolders.
printf '%s<fileselectionfile><drive name="/">%s</drive></fileselectionfile>%s\n' "$H" \
  "$(python3 -c 'import sys; p=sys.argv[1].strip("/").split("/"); print("".join("<folder name=\"%s\">" % x for x in p[:-1]) + "<folder name=\"%s\" marked=\"1\"/>" % p[-1] + "</folder>" * (len(p) - 1))' "$D/sub")" \
  "$E" >"$WORK/sel.tvf"
check "stored selection" 0 "$D/sub/c.txt	1" -- "$WORK/s.tva" "$WORK/sel.tvf"

# The results document, read back.
check "results document" 0 "" -- "$WORK/s.tva" "$D" "$WORK/out.tvr"
"$TVSTORE" "$WORK/out.tvr" >"$WORK/back.xml" 2>"$WORK/err" || fail "tvstore cannot read the results: $(cat "$WORK/err")"
# A new action shows each match in its line, numbered: d.txt's second line holds its second match.
grep -q '<context filestart="8" filestop="14" contextnumber="2">' "$WORK/out.tvr" || fail "no numbered line context"
grep -q '<text>needles</text>' "$WORK/out.tvr" || fail "no line context text"
grep -q "<filename>$D/sub/deeper/d.txt</filename>" "$WORK/back.xml" || fail "results document lacks d.txt"
[[ $(grep -c '<match ' "$WORK/back.xml") == 5 ]] || fail "results document: $(grep -c '<match ' "$WORK/back.xml") matches, want 5"

# A sequence: the second step searches the files the first one matched.
printf '%s<sequencefile><step>%s</step><step fileselection="step matched" fileselectionstep="0"><action actiontype="search" searchtype="literal"><searchtext>needles</searchtext></action></step></sequencefile>%s\n' \
  "$H" "$SEARCH" "$E" >"$WORK/q.tvsa"
check "sequence" 0 "step 1
$MATCHED
step 2
$D/sub/deeper/d.txt	1" -- "$WORK/q.tvsa" "$D"

# An executed replace: the files rewritten in place, a backup of each, the undo history written.
R="$WORK/r"
mkdir -p "$R/sub"
printf 'old cat and old dog' >"$R/a.txt"
printf 'nothing' >"$R/b.txt"
printf 'old' >"$R/sub/c.txt"
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same" backuptype="single bak"><searchtext>old</searchtext><replacetext>new</replacetext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/r.tva"
check "executed replace" 0 "$R/a.txt	2
$R/sub/c.txt	1" -- --execute --undo "$WORK/undo.xml" "$WORK/r.tva" "$R"
[[ $(cat "$R/a.txt") == "new cat and new dog" && $(cat "$R/sub/c.txt") == "new" ]] || fail "replace: files not rewritten"
[[ $(cat "$R/a.txt.bak") == "old cat and old dog" && $(cat "$R/sub/c.txt.bak") == "old" ]] || fail "replace: backups"
[[ ! -e "$R/b.txt.bak" ]] || fail "replace: a file without matches was backed up"
grep -q "<file sourcefile=\"$R/a.txt\" targetfile=\"$R/a.txt\" .*backupfile=\"$R/a.txt.bak\"" "$WORK/undo.xml" ||
  fail "undo history lacks a.txt: $(cat "$WORK/undo.xml")"
[[ $(grep -c '<file ' "$WORK/undo.xml") == 2 ]] || fail "undo history: $(grep -c '<file ' "$WORK/undo.xml") files, want 2"

# Failures.
check "compile error" 2 "" -- "$WORK/bad.tva" "$D"
grep -q "compile error" "$WORK/err" || fail "compile error not reported: $(cat "$WORK/err")"
check "missing action" 2 "" -- "$WORK/none.tva" "$D"
check "usage" 2 "" -- "$WORK/s.tva"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvrun: all checks passed"
