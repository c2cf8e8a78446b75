#!/usr/bin/env bash
# tvshot's match editor scene over the results of a replace run: the file's matches coloured as matches, made
# in the editor as replacements (one undo step, nothing saved), walked to; a file the run did not search is refused.
set -uo pipefail
TVSHOT=$1
TVRUN=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
mkdir -p "$WORK/d"
printf 'first line with old text\nsecond old line\nno match here\nold old old\n' >"$WORK/d/a.txt"
printf 'nothing\n' >"$WORK/d/b.txt"
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same"><searchtext>old</searchtext><replacetext>NEW</replacetext></action></actionfile></tvr:tarvex>\n' \
  '<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">' >"$WORK/r.tva"
"$TVRUN" --threads 1 "$WORK/r.tva" "$WORK/d" "$WORK/r.tvr" >/dev/null 2>&1 || { echo "FAIL: tvrun"; exit 1; }
source "$(dirname "$0")/tvshot_expect.sh"
expect "matches" "matches: 5
colouring: matches
colours: 11111" matcheditor "$WORK/d/a.txt" "$WORK/r.tvr" --next 2 --size 640x200
expect "replaced" "colours: 33333
undo: make 5 replacements" matcheditor "$WORK/d/a.txt" "$WORK/r.tvr" --replace-all
grep -q old "$WORK/d/a.txt" || { echo "FAIL: the scene saved the file"; failures=$((failures + 1)); }
printf 'old\n' >"$WORK/other.txt"
if "$TVSHOT" matcheditor "$WORK/other.txt" "$WORK/r.tvr" -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: a file the run did not search was shown"
  failures=$((failures + 1))
fi
exit $((failures > 0))
