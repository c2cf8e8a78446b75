#!/usr/bin/env bash
# End-to-end test of tvrun --execute with targets fed by several files: a collect into one target in descending
# path order, a find writing the relative paths of the files it found, a merge of whole files and a split routing
# each match into the file its replacement names; a preview writes none of them.
# Usage: tvrun_shared_test.sh path/to/tvrun
set -u
TVRUN=${1:?usage: tvrun_shared_test.sh path/to/tvrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

D="$WORK/data"
O="$WORK/out"
mkdir -p "$D/sub" "$O"
printf 'x1 and x2' >"$D/a.txt"
printf 'x3' >"$D/sub/b.txt"
printf 'none' >"$D/c.txt"

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
LF='collectbetweentype="line break" targetlinebreakstyle="lf"'
action() { # NAME ATTRIBUTES CHILDREN
  printf '%s<actionfile><action %s><searchtext>x([0-9])</searchtext>%s</action></actionfile>%s\n' "$H" "$2" "$3" \
    "$E" >"$WORK/$1.tva"
}
action collect "actiontype=\"collect\" searchtype=\"regex\" targettype=\"single\" targetlocation=\"$O/all.txt\" targetorder=\"alpha dec\" $LF" ""
action find "actiontype=\"find\" searchtype=\"regex\" pathpart=\"relative\" targettype=\"single\" targetlocation=\"$O/list.txt\" targetorder=\"alpha inc\" $LF" ""
action merge "actiontype=\"merge\" searchtype=\"regex\" targettype=\"single\" targetlocation=\"$O/merged.txt\" targetorder=\"alpha inc\" collectbetweentype=\"file\"" "<collecttextbetweenfiles>--</collecttextbetweenfiles>"
action split "actiontype=\"split\" searchtype=\"regex\"" "<replacetext>$O/part\\1.txt</replacetext>"

# expect FILE CONTENT (a leading UTF-8 byte-order mark is ignored)
expect() {
  local got
  got=$(sed '1s/^\xEF\xBB\xBF//' "$1" 2>/dev/null) || got="(missing)"
  [[ "$got" == "$2" ]] || fail "$1: '$got' (want '$2')"
}

"$TVRUN" "$WORK/collect.tva" "$D" >/dev/null || fail "preview status"
[[ -e "$O/all.txt" ]] && fail "a preview wrote a target"

for a in collect find merge split; do
  "$TVRUN" --execute "$WORK/$a.tva" "$D" >/dev/null 2>"$WORK/err" || fail "$a: status $? ($(cat "$WORK/err"))"
done
expect "$O/all.txt" $'x3\nx1\nx2'
expect "$O/list.txt" $'a.txt\nsub/b.txt'
expect "$O/merged.txt" 'x1 and x2--x3'
expect "$O/part1.txt" 'x1'
expect "$O/part3.txt" 'x3'
left=$(find "$WORK" -name '*Tarvex~Temp~*' | wc -l)
[[ "$left" == 0 ]] || fail "$left temporary files left"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all tvrun shared-target checks passed"
