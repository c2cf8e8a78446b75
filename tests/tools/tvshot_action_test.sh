#!/usr/bin/env bash
# tvshot's action panel scene: a stored action of each kind shows the part editors, rows and run captions its
# type calls for, and a file that is not an action is refused.
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
H='<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
action() {  # NAME ATTRIBUTES
  printf '%s<actionfile><action %s searchtype="literal list"><searchtext>a</searchtext><searchtext>b</searchtext></action></actionfile></tvr:tarvex>\n' \
    "$H" "$2" >"$WORK/$1.tva"
}
action replace 'actiontype="replace" targettype="copy modified"'
action merge 'actiontype="merge" targettype="single"'
action findname 'actiontype="findname"'
source "$(dirname "$0")/tvshot_expect.sh"
expect "replace" "target: Copy only modified files
execute: Replace
extra: shown
backup: shown" --size 800x900 action "$WORK/replace.tva"
expect "merge" "execute: Merge Files
context: hidden
collect texts: shown" --size 800x900 action "$WORK/merge.tva"
expect "find by name, short" "execute: List Files
sectioning: hidden
scrolls: yes" --size 800x300 action "$WORK/findname.tva"
echo "not an action" >"$WORK/bad.tva"
if "$TVSHOT" action "$WORK/bad.tva" -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: a file that is not an action was shown"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "tvshot action panel scene: all passed"
exit $((failures > 0))
