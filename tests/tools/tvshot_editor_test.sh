#!/usr/bin/env bash
# tvshot's editor panel scenes: a file opened at a line, and a file opened from the results of a replace run as a
# double-click on its second match opens it (linked, the match selected, its replace commands enabled).
set -uo pipefail
TVSHOT=$1
TVRUN=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
mkdir -p "$WORK/d"
printf 'first line with old text\nsecond old line\nno match here\n' >"$WORK/d/a.txt"
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same"><searchtext>old</searchtext><replacetext>NEW</replacetext></action></actionfile></tvr:tarvex>\n' \
  '<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">' >"$WORK/r.tva"
"$TVRUN" --threads 1 "$WORK/r.tva" "$WORK/d" "$WORK/r.tvr" >/dev/null 2>&1 || { echo "FAIL: tvrun"; exit 1; }
source "$(dirname "$0")/tvshot_expect.sh"
expect "file" "linked: no
caret: 25
selected: no" editor "$WORK/d/a.txt" --line 2 --size 640x200
expect "from results" "linked: yes
caret: 35
selected: yes
enabled: ActionNextMatch ActionPrevMatch ActionReplace ActionReplaceFile" editortvr "$WORK/r.tvr" "$WORK/d/a.txt" --match 2
if "$TVSHOT" editor "$WORK/missing.txt" -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: a missing file was shown"
  failures=$((failures + 1))
fi
exit $((failures > 0))
