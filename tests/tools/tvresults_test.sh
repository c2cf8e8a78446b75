#!/usr/bin/env bash
# Golden test of tvresults: results documents written by tvrun (a search, an executed replace with backups) and
# one written here (errors of the run and of files, skipped binary files) printed as the results text and the
# messages text under several option sets; a document that cannot be read.
# The results view scene of tvshot over the same document shows as many characters as tvresults prints.
# Usage: tvresults_test.sh path/to/tvresults path/to/tvrun [path/to/tvshot]
set -u
TVRESULTS=${1:?usage: tvresults_test.sh path/to/tvresults path/to/tvrun}
TVRUN=${2:?usage: tvresults_test.sh path/to/tvresults path/to/tvrun}
TVSHOT=${3:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect DESCRIPTION WANT -- ARGS...: the printed text (CR LF turned into LF) must equal WANT, the status 0.
expect() {
  local what=$1 want=$2
  shift 3
  "$TVRESULTS" "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  local text
  text=$(tr -d '\r' <"$WORK/out")
  if [[ $got != 0 || "$text" != "$want" ]]; then
    fail "$what: status $got"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$text") | sed 's/^/  /'
    sed 's/^/  stderr: /' "$WORK/err"
  fi
}

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'

# ---- A search over a folder, written by tvrun.
D="$WORK/data"
mkdir -p "$D/sub"
printf 'a needle and a needle\nno\nneedle again\n' >"$D/a.txt"
printf 'nothing here' >"$D/b.txt"
printf 'needle\n' >"$D/sub/c.txt"
printf '%s<actionfile><action actiontype="search" searchtype="literal"><searchtext>needle</searchtext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/search.tva"
"$TVRUN" --threads 1 "$WORK/search.tva" "$D" "$WORK/search.tvr" >/dev/null 2>&1 || fail "tvrun search"

# Every text line ends with CR LF.
"$TVRESULTS" --options 3,1,2,2,0,0 "$WORK/search.tvr" >"$WORK/raw"
[[ $(grep -c $'\r$' "$WORK/raw") == $(wc -l <"$WORK/raw") ]] || fail "lines without CR LF"

expect "match, group file, totals before, alphabetical" "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)
$D/a.txt
3 matches in $D/a.txt
needle
needle
needle
$D/sub/c.txt
1 match in $D/sub/c.txt
needle" -- --options 3,1,2,2,0,0 "$WORK/search.tvr"

expect "match context number, totals in the header, reverse alphabetical" "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)
1 match in $D/sub/c.txt
       1  needle
3 matches in $D/a.txt
       1  a needle and a needle
       3  needle again" -- --options 6,1,1,3,0,0 "$WORK/search.tvr"

expect "group none lists the matches of all files without headers" "       1  needle
       1  needle
       3  needle
       1  needle
TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)" -- --options 4,0,3,2,0,0 "$WORK/search.tvr"

expect "file names with void files" "$D/a.txt
3 matches in $D/a.txt
$D/b.txt
0 matches in $D/b.txt
$D/sub/c.txt
1 match in $D/sub/c.txt
TOTAL:    4 matches in 2 files" -- --options 1,2,3,2,0,0 "$WORK/search.tvr"

# Aligned: after a number column the shift is made of spaces, so that every match starts in one column.
expect "aligned matches in their numbered context" "       1               a needle and a needle
       1  a needle and a needle
       3                 needle again
       1                 needle" -- --options 8,0,0,2,0,0 "$WORK/search.tvr"

expect "groups of identical matches with their counts" "TOTAL:    4 matches in 1 group in 2 files
       4  needle
$D/a.txt
$D/sub/c.txt" -- --options 3,6,6,2,1,0 "$WORK/search.tvr"

expect "display none shows the totals alone, whatever the totals option" "TOTAL:    4 matches in 2 files" \
  -- --options 0,0,0,0,0,0 "$WORK/search.tvr"

expect "no target files" "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)
This action did not create any target files." -- --options 2,0,2,0,0,0 "$WORK/search.tvr"

# Relative paths: below the searched folder, which the document's file selection holds marked.
expect "relative paths" "TOTAL:    4 matches in 2 files  (1 other file without matches is not listed)
a.txt
3 matches in $D/a.txt
sub/c.txt
1 match in $D/sub/c.txt" -- --relative --options 1,1,2,2,0,0 "$WORK/search.tvr"

# The pieces: totals, then the file header (path and line break), then a match with its number column.
"$TVRESULTS" --runs --options 4,1,0,2,0,0 "$WORK/search.tvr" >"$WORK/runs"
[[ "$(head -5 "$WORK/runs")" == "0	15	source
$(( ${#D} + 6 ))	0	none
$(( ${#D} + 8 ))	0	none
$(( ${#D} + 15 ))	18	context
$(( ${#D} + 16 ))	0	none" ]] || fail "runs: $(head -5 "$WORK/runs" | tr '\n' '|')"
grep -q '	1	match$' "$WORK/runs" || fail "runs: no match piece"

# ---- An executed replace with backups: target files and their backups, replacements inline and separate.
R="$WORK/rep"
mkdir -p "$R"
printf 'old cat\n' >"$R/a.txt"
printf 'old\nold\n' >"$R/b.txt"
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same" backuptype="single bak"><searchtext>old</searchtext><replacetext>new</replacetext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/replace.tva"
"$TVRUN" --execute --threads 1 "$WORK/replace.tva" "$R" "$WORK/replace.tvr" >/dev/null 2>&1 || fail "tvrun replace"

expect "target files with their backups" "TOTAL:    3 matches in 2 files
TARGET:   $R/a.txt
BACKUP:   $R/a.txt.bak
1 replacement in $R/a.txt
TARGET:   $R/b.txt
BACKUP:   $R/b.txt.bak
2 replacements in $R/b.txt" -- --options 2,1,2,2,0,0,1 "$WORK/replace.tvr"

expect "targets and backups by name with relative paths" "a.txt
TARGET:   a.txt
BACKUP:   a.txt.bak
b.txt
TARGET:   b.txt
BACKUP:   b.txt.bak" -- --relative --options 1,1,0,2,0,0,1 "$WORK/replace.tvr"

expect "replacements inline" "       1  oldnew cat
       1  oldnew
       2  oldnew" -- --options 6,0,0,2,0,2 "$WORK/replace.tvr"

expect "replacements separate, the second line indented" "       1  old cat
new cat
       1  old
new
       2  old
new" -- --options 6,0,0,2,0,3 "$WORK/replace.tvr"

expect "replacement only" "new
new
new" -- --options 3,0,0,2,0,1 "$WORK/replace.tvr"

# ---- The view builds on its thread what tvresults prints (the same number of characters, CR LF counted).
if [[ -n "$TVSHOT" ]]; then
  for opts in 6,1,2,2,0,2 8,0,0,2,0,0 2,1,2,2,0,0,1; do
    want=$("$TVRESULTS" --options "$opts" "$WORK/replace.tvr" | wc -m)
    got=$("$TVSHOT" results "$WORK/replace.tvr" --options "$opts" --caret 5 -o "$WORK/view.png" 2>"$WORK/err")
    if [[ $? != 0 || "$got" != "characters: $want"* || ! -s "$WORK/view.png" ]]; then
      fail "view scene $opts: $got (want $want characters) $(cat "$WORK/err")"
    fi
  done
  # The panel opens the document itself and takes the options through its combo boxes.
  want=$("$TVRESULTS" --options 5,1,2,2,0,2 "$WORK/replace.tvr" | wc -m)
  got=$("$TVSHOT" results "$WORK/replace.tvr" --panel --options 5,1,2,2,0,2 --caret 5 --bookmark 3 -o "$WORK/panel.png" 2>"$WORK/err")
  [[ $? == 0 && "$got" == "characters: $want"* && -s "$WORK/panel.png" ]] ||
    fail "panel scene: $got (want $want characters) $(cat "$WORK/err")"
fi

# ---- Messages: errors of the run in their order, file errors with their consequence, skipped binary files.
printf '%s<resultsfile><fileselection/><action actiontype="replace" searchtype="literal"><searchtext>x</searchtext></action>
<results mode="execute"><options display="match" group="file" totals="before" sortfiles="none" sortmatches="none" replace="match"/>
<error type="aborted"/><error type="regextoocomplexsearch">/d/big.txt</error>
<file><error type="fileopen">Permission denied</error><filename>/d/locked.txt</filename></file>
<file skippedbinary="1"><filename>/d/one.bin</filename></file>
<file skippedbinary="1"><filename>/d/two.bin</filename></file>
</results></resultsfile>%s\n' "$H" "$E" >"$WORK/errors.tvr"

expect "messages" "Operation aborted because you clicked the Abort button
The regular expression you are searching with is too complex when applied to /d/big.txt
Look up \"catastrophic backtracking\" in Tarvex's help file to learn how to avoid this situation.
/d/locked.txt
Unable to open file /d/locked.txt
This file will be skipped.
Permission denied
Turn on the option Search through Binary Files in the File Selector menu if you want to search through binary files.
Since this option is off, binary files are being skipped, and indicated below.
If Tarvex incorrectly detects certain files as binary, change the Text Encoding settings in the Preferences.
Binary file /d/one.bin skipped
Binary file /d/two.bin skipped" -- --messages "$WORK/errors.tvr"

# ---- Bad arguments and a document that cannot be read.
for args in "" "--options 9,0,0,0,0,0 $WORK/search.tvr" "--options 1,2 $WORK/search.tvr" "--bogus $WORK/search.tvr"; do
  # shellcheck disable=SC2086
  "$TVRESULTS" $args >/dev/null 2>&1
  [[ $? == 2 ]] || fail "bad arguments '$args': status $?"
done
printf 'not a document' >"$WORK/bad.tvr"
"$TVRESULTS" "$WORK/bad.tvr" >"$WORK/out" 2>"$WORK/err"
status=$?
[[ $status == 2 && -s "$WORK/err" && ! -s "$WORK/out" ]] || fail "unreadable document: status $status"
"$TVRESULTS" "$WORK/missing.tvr" >/dev/null 2>"$WORK/err"
status=$?
[[ $status == 2 && -s "$WORK/err" ]] || fail "missing document: status $status"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvresults checks passed"
