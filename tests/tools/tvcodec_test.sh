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

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvcodec: all checks passed"
