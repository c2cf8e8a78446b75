#!/usr/bin/env bash
# End-to-end test of tvcodec: runs the built tool on fixtures made here and compares its output (as hex) and
# its exit status exactly. Where glibc's iconv holds the same table (every byte defined, no deliberate
# difference), all 256 bytes are compared with it as well, and encoded back.
# Usage: tvcodec_test.sh path/to/tvcodec
set -u
TVCODEC=${1:?usage: tvcodec_test.sh path/to/tvcodec}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

hex() { od -An -v -tx1 | tr -d ' \n'; }

# run INPUT_FILE ARGS...: runs tvcodec, sets STATUS and OUT_HEX; the output stays in $WORK/out.
run() {
  local input=$1
  shift
  "$TVCODEC" "$@" <"$input" >"$WORK/out" 2>"$WORK/err"
  STATUS=$?
  OUT_HEX=$(hex <"$WORK/out")
}

# feed PRINTF_FORMAT: writes the bytes to $WORK/in.
feed() { printf "$1" >"$WORK/in"; }

expect() {  # expect DESCRIPTION WANT_STATUS WANT_HEX
  if [[ "$STATUS" != "$2" || "$OUT_HEX" != "$3" ]]; then
    echo "FAIL: $1: status $STATUS (want $2), output '$OUT_HEX' (want '$3')"
    failures=$((failures + 1))
  fi
}

# Decoding: the euro sign, an undefined byte that decodes to itself, a letter.
feed '\x80\x81\x41'
run "$WORK/in" decode win1252
expect "win1252 decode" 0 "ac2081004100"

# Encoding with a lost character: U+20AC, then U+4E00 (no byte: "?" and status 3), then "A".
feed '\xac\x20\x00\x4e\x41\x00'
run "$WORK/in" encode win1252
expect "win1252 encode, unmappable" 3 "803f41"

# EBCDIC writes the replacement as byte 63, its SUB control, which decodes to U+001A.
feed '\xac\x20'
run "$WORK/in" encode ebcdic037
expect "ebcdic037 encode, unmappable" 3 "3f"
feed '\x3f\x6f'
run "$WORK/in" decode ebcdic037
expect "ebcdic037 decode" 0 "1a003f00"

# 7-bit formats read the low seven bits.
feed '\xc1\x41'
run "$WORK/in" decode ascii
expect "ascii decode" 0 "41004100"
feed '\xc1'
run "$WORK/in" decode 10585
expect "10585 decode" 0 "5105"

# KOI8-R: 0x95 is the bullet; the bullet operator has no byte.
feed '\x22\x20\x19\x22'
run "$WORK/in" encode koi8r
expect "koi8r encode" 3 "953f"

# VNI: a letter and a mark byte form one letter, both ways.
feed '\x41\xc1\x61'
run "$WORK/in" decode vni
expect "vni decode" 0 "a41e6100"
feed '\xa4\x1e\x10\x01\xc6\x00'
run "$WORK/in" encode vni
expect "vni encode" 3 "41c1d13f"

# UTF-16 passes code units through; big endian swaps them.
feed '\x00\x41\xd8\x3d'
run "$WORK/in" decode utf16be
expect "utf16be decode" 0 "41003dd8"
feed '\x41\x00'
run "$WORK/in" encode utf16be
expect "utf16be encode" 0 "0041"

# Empty input gives empty output.
: >"$WORK/in"
run "$WORK/in" decode mac-roman
expect "empty input" 0 ""

# Errors: an odd number of UTF-16 bytes, an unknown name, a bad command line.
feed '\x41'
run "$WORK/in" encode win1252
expect "odd UTF-16 input" 1 ""
run "$WORK/in" decode no-such-format
expect "unknown name" 2 ""
if ! grep -q "no-such-format is not a valid data format" "$WORK/err"; then
  echo "FAIL: unknown name: message '$(cat "$WORK/err")'"
  failures=$((failures + 1))
fi
run "$WORK/in" transcode win1252
expect "unknown command" 2 ""
run "$WORK/in" decode
expect "missing name" 2 ""

# Whole tables against glibc, and back: every byte of these code pages is defined and unique.
all_bytes="$WORK/all"
for i in $(seq 0 255); do printf "\\x$(printf %02x "$i")"; done >"$all_bytes"
for pair in dos437:IBM437 dos866:IBM866 8859-5:ISO-8859-5 win1256:CP1256 mac-ce:MAC-CENTRALEUROPE \
  ptcp154:PT154 viscii:VISCII mik:MIK; do
  name=${pair%%:*}
  charset=${pair#*:}
  run "$all_bytes" decode "$name"
  want=$(iconv -f "$charset" -t UTF-16LE <"$all_bytes" | hex)
  expect "$name against $charset" 0 "$want"
  cp "$WORK/out" "$WORK/text"
  run "$WORK/text" encode "$name"
  expect "$name round trip" 0 "$(hex <"$all_bytes")"
done

# convert: the buffers' conversion. An emoji is one character: four UTF-8 bytes, a surrogate pair in UTF-16 and
# one "?" in a code page (status 3); a regular file and a pipe on standard input give the same bytes.
feed 'a\xc3\xa9\xf0\x9f\x98\x80'
run "$WORK/in" convert utf8 utf16le
expect "convert utf8 to utf16le" 0 "6100e9003dd800de"
cp "$WORK/out" "$WORK/wide"
run "$WORK/wide" convert utf16le utf8
expect "convert utf16le back to utf8" 0 "61c3a9f09f9880"
run "$WORK/in" convert utf8 win1252
expect "convert utf8 to win1252, unmappable" 3 "61e93f"
"$TVCODEC" convert utf8 utf32be <"$WORK/in" >"$WORK/out" 2>"$WORK/err"
STATUS=$?
OUT_HEX=$(hex <"$WORK/out")
printf 'a\xc3\xa9\xf0\x9f\x98\x80' | "$TVCODEC" convert utf8 utf32be >"$WORK/piped"
if [[ "$(hex <"$WORK/piped")" != "$OUT_HEX" ]]; then
  echo "FAIL: convert from a pipe differs from a file"
  failures=$((failures + 1))
fi
expect "convert utf8 to utf32be" 0 "00000061000000e90001f600"

# Stateful formats on either side: UTF-7 and ISO-2022-JP read, HZ written by the stateful writer.
feed '+AOk-a'
run "$WORK/in" convert utf7 utf8
expect "convert utf7 to utf8" 0 "c3a961"
feed '\x1b$B$"\x1b(B'
run "$WORK/in" convert 2022-jp utf16be
expect "convert iso-2022-jp to utf16be" 0 "3042"
feed '\xe4\xb8\x80~'
run "$WORK/in" convert utf8 hz
expect "convert utf8 to hz" 0 "7e7b523b7e7d7e7e"
# TSCII to a code page: one byte stands for several characters, each of them a "?" in Latin-1.
feed '\x82a'
run "$WORK/in" convert tscii 8859-1
expect "convert tscii to 8859-1" 3 "3f3f3f3f61"

# U+FFFF inside the text is a character, not the end of it: written as TSCII it is one "?" and the text goes on.
feed 'a\x00\xff\xffb\x00'
run "$WORK/in" convert utf16le tscii
expect "convert U+FFFF into tscii" 3 "613f62"
run "$WORK/in" convert utf16le utf8
expect "convert U+FFFF into utf8" 0 "61efbfbf62"

# A target without an encoder, a source without a reading rule (its bytes would pass through as if they were
# text) and an unknown name are refused.
for name in 2022-jp-3 2022-jp-2004 2022-cn-ext cesu8; do
  run "$WORK/in" convert utf8 "$name"
  expect "convert to $name" 2 ""
  run "$WORK/in" convert "$name" utf8
  expect "convert from $name" 2 ""
done
run "$WORK/in" convert utf8 no-such-format
expect "convert to an unknown name" 2 ""

# Against glibc: the same text in UTF-16 LE, through the code pages and the Unicode forms.
for pair in utf8:UTF-8 utf32le:UTF-32LE utf16be:UTF-16BE win1251:CP1251 euc-kr:EUC-KR win936:CP936; do
  name=${pair%%:*}
  charset=${pair#*:}
  printf 'Text \xd0\x96\xd0\xb8\xea\xb0\x80 \xe4\xb8\xad end' | iconv -f UTF-8 -t "$charset" >"$WORK/in" 2>/dev/null ||
    printf 'Text \xd0\x96\xd0\xb8 end' | iconv -f UTF-8 -t "$charset" >"$WORK/in"
  run "$WORK/in" convert "$name" utf16le
  expect "convert $name against $charset" 0 "$(iconv -f "$charset" -t UTF-16LE <"$WORK/in" | hex)"
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvcodec: all checks passed"
