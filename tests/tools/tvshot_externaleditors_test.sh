#!/usr/bin/env bash
# tvshot's external editors menu scene: the editors whose masks take the file, the folder and panel commands, and
# the argument vector the first editor gets (a file name with blanks and "$(...)" stays one argument).
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
# No desktop default application: the scene's own XDG folders are empty.
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CONFIG_DIRS=$WORK/etc XDG_DATA_DIRS=$WORK/share
source "$(dirname "$0")/tvshot_expect.sh"
expect "a text file" "&Edit a \$(b).txt with Pad
-
E&dit a \$(b).txt with Kelvaro Pro
E&xplore folder /data
Edit a \$(b).txt in &Tarvex
argv: pad --line 7 \"/data/a \\\$(b).txt\"" externaleditors '/data/a $(b).txt' --line 7 \
  --editor 'Pad=pad --line %LINE% %FILE%=*.txt' --editor 'Coder=code=*.c'
out=$("$TVSHOT" externaleditors /data/x.c --editor 'Pad=pad=*.txt' -o "$WORK/c.png" 2>/dev/null)
grep -q "with Pad" <<<"$out" && { echo "FAIL: Pad offered for a C file: $out"; failures=$((failures + 1)); }
"$TVSHOT" externaleditors --editor broken -o "$WORK/x.png" 2>/dev/null && { echo "FAIL: a bad editor accepted"; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "tvshot externaleditors: all passed"
exit $((failures > 0))
