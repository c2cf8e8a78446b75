#!/usr/bin/env bash
# End to end: the text-encoding definitions of the settings file decide how the windowless Tarvex4 reads files.
# Files in Windows-1251, EUC-JP and ISO-8859-2 are found by their non-ASCII words only through the definitions
# ("DataFormatCount" and "[DataFormatN] FileMask= DataFormat="); without the settings file the same words are not
# found. A replace of "\" in a Shift_JIS file leaves the second byte of a character alone (the trail byte of "表"
# is 0x5C), and an empty-match replace puts nothing between the two bytes of a character.
# Usage: tarvex4_formats_test.sh path/to/Tarvex4
set -u
T4=${1:?usage: tarvex4_formats_test.sh Tarvex4}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
INI="$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"
# settings LINES...: writes the settings file (UTF-16 LE with its mark, CR LF) from the lines given.
settings() {
  mkdir -p "$(dirname "$INI")"
  {
    printf '\xff\xfe'
    printf '%s\r\n' "$@" | iconv -f UTF-8 -t UTF-16LE
  } >"$INI"
}
# search WANT_STATUS WORD: a preview over $D saved as UTF-8 text into $WORK/out (status 1: nothing found).
search() {
  "$T4" /silent /preview /literal /searchtext "$2" /folder "$D" /save "$WORK/out" utf8 2>"$WORK/err"
  local status=$?
  [[ $status == "$1" ]] || fail "search $2: status $status, want $1: $(cat "$WORK/err")"
}

D="$WORK/files"
mkdir -p "$D"
printf 'привет мир\n' | iconv -f UTF-8 -t CP1251 >"$D/cyr.dat"
printf 'こんにちは\n' | iconv -f UTF-8 -t EUC-JP >"$D/jp.euc"
printf 'Žluťoučký kůň\n' | iconv -f UTF-8 -t ISO-8859-2 >"$D/cz.l2"

# ---- Without settings every file is read in the default format: none of the words is found.
for word in привет こんにちは kůň; do
  search 1 "$word"
  [[ -s "$WORK/out" ]] && fail "without definitions $word was found: $(cat "$WORK/out")"
done

# ---- With the definitions each word is found in its own file, on its line.
settings '[Prefs]' 'DataFormatCount=3' \
  '[DataFormat0]' 'Caption=Cyrillic' 'FileMask=*.dat' 'DataFormat=9' \
  '[DataFormat1]' 'FileMask=*.euc' 'DataFormat=104' \
  '[DataFormat2]' 'FileMask=*.l2' 'DataFormat=19'
while read -r word want; do
  search 0 "$word"
  [[ "$(cat "$WORK/out")" == "$want" ]] || fail "$word: got [$(cat "$WORK/out")] want [$want]"
done <<LIST
привет $D/cyr.dat:1:привет мир
こんにちは $D/jp.euc:1:こんにちは
kůň $D/cz.l2:1:Žluťoučký kůň
LIST

# ---- Shift_JIS: "表\x" is 95 5C 5C 78 0A. Only the real backslash is replaced, and an empty match before "x"
# and at the start lands between characters.
settings '[Prefs]' 'DataFormatCount=1' '[DataFormat0]' 'FileMask=*.sjis' 'DataFormat=100'
R="$WORK/replace"
mkdir -p "$R"
printf '\x95\x5c\x5cx\n' >"$R/sj.sjis"
"$T4" /silent /execute /replace /literal /searchtext '\' /replacetext '/' /target same /noundo /folder "$R" ||
  fail "literal replace: status $?"
[[ "$(xxd -p "$R/sj.sjis")" == "955c2f780a" ]] || fail "literal replace: $(xxd -p "$R/sj.sjis")"
printf '\x95\x5c\x5cx\n' >"$R/sj.sjis"
"$T4" /silent /execute /replace /regex /searchtext '(?=x)|(?=\\)' /replacetext '|' /target same /noundo \
  /folder "$R" || fail "empty-match replace: status $?"
[[ "$(xxd -p "$R/sj.sjis")" == "955c7c5c7c780a" ]] || fail "empty-match replace: $(xxd -p "$R/sj.sjis")"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
