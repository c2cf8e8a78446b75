#!/usr/bin/env bash
# tvshot's run scene: an action file run over a folder in the main window shows its results, and an execute
# writes the files.
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$WORK/run" && chmod 700 "$WORK/run"
H='<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
mkdir -p "$WORK/tree/sub"
printf 'one needle, two needles\n' >"$WORK/tree/a.txt"
printf 'nothing here\n' >"$WORK/tree/b.txt"
printf 'needle\nhay\nneedle\n' >"$WORK/tree/sub/c.txt"
printf '%s<actionfile><action actiontype="search" searchtype="literal"><searchtext>needle</searchtext></action></actionfile></tvr:tarvex>\n' \
  "$H" >"$WORK/search.tva"
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same" backuptype="none"><searchtext>hay</searchtext><replacetext>straw</replacetext></action></actionfile></tvr:tarvex>\n' \
  "$H" >"$WORK/replace.tva"
source "$(dirname "$0")/tvshot_expect.sh"
expect "preview" "files: 2
matches: 4" run "$WORK/search.tva" "$WORK/tree" --size 1200x800
expect "quick execute" "files: 1
matches: 1" run "$WORK/replace.tva" "$WORK/tree" --mode quick
grep -qx "straw" "$WORK/tree/sub/c.txt" || { echo "FAIL: the execute did not write sub/c.txt"; failures=$((failures + 1)); }
if "$TVSHOT" run "$WORK/search.tva" -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: a run without a folder was accepted"
  failures=$((failures + 1))
fi
exit $((failures > 0))
