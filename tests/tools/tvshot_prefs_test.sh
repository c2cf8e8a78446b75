#!/usr/bin/env bash
# tvshot's preferences dialog scene: a page by number, the values of a given settings file or the defaults, the
# user's own settings neither read nor written, and a page number out of range refused.
set -uo pipefail
TVSHOT=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
# The settings file is UTF-16 LE with a byte order mark.
printf '\xff\xfe' >"$WORK/s.ini"
printf '[Prefs]\r\nResultsTabSize=3\r\nContextLimit=444\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$WORK/s.ini"
source "$(dirname "$0")/tvshot_expect.sh"
expect "results page from a settings file" "page 6: Results
results tab size: 3, context limit: 444, encodings: 5" prefs 6 --settings "$WORK/s.ini"
expect "defaults" "page 0: Files and folders
results tab size: 8, context limit: 10000, encodings: 5" prefs 0
expect "settings file in the INI file's place" "page 0: Files and folders
results tab size: 3, context limit: 444, encodings: 5" prefs "$WORK/s.ini"
expect "a child page" "page 10: External editors
size: 700x500" --size 700x500 prefs 10
if [[ -n "$(find "$WORK/home" -type f)" ]]; then
  echo "FAIL: the scene wrote into the user's folders: $(find "$WORK/home" -type f)"
  failures=$((failures + 1))
fi
if "$TVSHOT" prefs 12 -o "$WORK/x.png" 2>/dev/null; then
  echo "FAIL: page 12 was shown"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "tvshot preferences scene: all passed"
exit $((failures > 0))
