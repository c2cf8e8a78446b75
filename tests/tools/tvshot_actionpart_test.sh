#!/usr/bin/env bash
# tvshot's part editor scenes: a stored action's parts show the boxes their types call for, and the placeholder
# dialog gives the sample examples.
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
H='<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
printf '%s<actionfile><action actiontype="replace" searchtype="regex list"><searchtext>(a)(b)</searchtext><replacetext>\\2</replacetext><searchtext>c</searchtext><replacetext>d</replacetext><context contexttype="record" recordsize="80"/></action></actionfile></tvr:tarvex>\n' \
  "$H" >"$WORK/list.tva"
source "$(dirname "$0")/tvshot_expect.sh"
expect "main part" "search type: List of regexes
search box: shown
replacement box: shown
term list: shown" actionpart "$WORK/list.tva:main"
expect "context part" "part: context
search box: hidden
term list: hidden" actionpart "$WORK/list.tva:context"
expect "placeholder" "placeholder: %FILESIZEKB%
example: 3648367" matchplaceholders FILESIZEKB
if "$TVSHOT" actionpart "$WORK/list.tva:nosuchpart" -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: an unknown part was accepted"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "tvshot part editor scenes: all passed"
exit $((failures > 0))
