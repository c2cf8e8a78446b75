#!/usr/bin/env bash
# tvshot's library and sequence panel scenes: a library searched selects its first matching item, a sequence
# with results shows each step's summary, and files of another kind are refused.
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
H='<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
item() {  # COMMENTS
  printf '<item added="2026-11-0%sT10:00:00"><action actiontype="search" searchtype="literal"><searchtext>%s</searchtext><comments>%s</comments></action></item>' \
    "$((RANDOM % 9 + 1))" "$1" "$1"
}
printf '%s<libraryfile>%s%s%s</libraryfile></tvr:tarvex>\n' "$H" "$(item alpha)" "$(item beta)" "$(item gamma)" \
  >"$WORK/lib.tvl"
step() {  # MATCHES FILES
  printf '<step><fileselection/><action actiontype="search" searchtype="literal"><searchtext>w</searchtext></action><results mode="preview" matchedfilecount="%s" matchcount="%s"/></step>' \
    "$2" "$1"
}
printf '%s<sequencefile>%s%s</sequencefile></tvr:tarvex>\n' "$H" "$(step 1 1)" "$(step 7 3)" >"$WORK/seq.tvsr"
source "$(dirname "$0")/tvshot_expect.sh"
expect "library searched" "items: 3
selected: 2" library "$WORK/lib.tvl" --search GAM
expect "sequence with results" "steps: 2
1 | File Selector | Search for \"w\" |  | 1 match in 1 file
2 | File Selector | Search for \"w\" |  | 7 matches in 3 files" sequence "$WORK/seq.tvsr" --select 2
printf '%s<undofile/></tvr:tarvex>\n' "$H" >"$WORK/other"
expect "library refusing another kind" "items: 0" library "$WORK/other"
grep -q "contains the Tarvex Undo History" "$WORK/err" || { echo "FAIL: library: no refusal"; failures=$((failures + 1)); }
expect "sequence refusing another kind" "steps: 0" sequence "$WORK/other"
grep -q "Unable to Open Tarvex Sequence" "$WORK/err" || { echo "FAIL: sequence: no refusal"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "all tvshot panel scenes passed"
exit $((failures > 0))
