#!/usr/bin/env bash
# End-to-end test of tvregex: runs the built tool on fixtures made here and compares its standard output,
# its standard error and its exit status exactly.
# Usage: tvregex_test.sh path/to/tvregex
set -u
TVREGEX=${1:?usage: tvregex_test.sh path/to/tvregex}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# feed PRINTF_FORMAT: writes the file the tool reads.
feed() { printf "$1" >"$WORK/in"; }

# check DESCRIPTION WANT_STATUS WANT_STDOUT WANT_STDERR -- ARGS...: runs tvregex ARGS on the fixture.
check() {
  local what=$1 status=$2 out=$3 err=$4
  shift 5
  "$TVREGEX" "$@" "$WORK/in" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  local gotOut gotErr
  gotOut=$(cat "$WORK/out")
  gotErr=$(cat "$WORK/err")
  if [[ "$got" != "$status" || "$gotOut" != "$out" || "$gotErr" != "$err" ]]; then
    echo "FAIL: $what: status $got (want $status)"
    echo "  stdout: '$gotOut' (want '$out')"
    echo "  stderr: '$gotErr' (want '$err')"
    failures=$((failures + 1))
  fi
}

NL=$'\n'

feed 'Hello world, hello World!\nabc 123\n'
check "literal" 0 "13 5" "" -- hello
check "case-insensitive" 0 "0 5${NL}13 5" "" -- -i hello
check "count" 0 "2" "" -- --count -i hello
check "no match" 1 "" "" -- xyz
check "no match, count" 1 "0" "" -- --count xyz
check "words" 0 "0 5${NL}6 5${NL}13 5${NL}19 5${NL}26 3${NL}30 3" "" -- '\w+'
check "anchors without -m" 0 "0 5" "" -- '^\w+'
check "anchors with -m" 0 "0 5${NL}26 3" "" -- -m '^\w+'
check "dot without -s" 1 "" "" -- 'd!.'
check "dot with -s" 0 "23 3" "" -- -s 'd!.'
check "free-spacing" 0 "26 3" "" -- -x 'a b c  # the letters'
check "without explicit capture" 1 "" "" -- '(a)\1'
check "explicit capture" 2 "" "tvregex: Backreference to undefined numbered capturing group 1${NL}position 3 length 2" -- -n '(a)\1'
# --backward: find previous from the end, again and again. Whole words cannot overlap: the forward matches in reverse.
check "backward" 0 "30 3${NL}26 3${NL}19 5${NL}13 5${NL}6 5${NL}0 5" "" -- --backward '\b\w+\b'
check "backward count" 0 "6" "" -- --backward --count '\b\w+\b'
check "regex after --" 0 "3 2${NL}16 2" "" -- -- 'lo'
check "regex starting with -" 0 "25 1${NL}33 1" "" -- -- '-?\n'

# Positions are UTF-16 code units: é is one, the musical G clef (a surrogate pair) two.
feed 'é𝄞x'
check "code units" 0 "3 1" "" -- x
check "a pair is two units" 0 "1 2" "" -- '𝄞'
check "a class of surrogate halves takes a pair whole" 0 "1 2" "" -- '[\x{D800}-\x{DFFF}]'

# Where forward and backward differ: each search takes the nearest start before the position whose match ends by it.
feed 'aaa\nb'
check "backward runs" 0 "4 1${NL}2 1" "" -- --backward '\w+'
check "forward runs" 0 "0 3${NL}4 1" "" -- '\w+'
check "empty matches backward" 0 "5 0${NL}4 0${NL}3 0${NL}2 0${NL}1 0${NL}0 0" "" -- --backward 'x*'
check "overlapping matches backward" 0 "1 2" "" -- --backward 'aa'
check "overlapping matches forward" 0 "0 2" "" -- 'aa'
check "a lookahead sees past the position" 0 "1 1${NL}0 1" "" -- --backward 'a(?=a)'
check "backward stored" 0 "4 1${NL}2 1" "" -- --backward --format utf8 --buffer stream '\w+'

# --replace: the whole text with every match replaced.
feed 'John Smith, Jane Doe.\n'
check "replace groups" 0 "Smith John, Doe Jane." "" -- --replace '$2 $1' '(\w+) (\w+)'
check "replace with case conversion" 0 "SMITH, john, DOE, jane." "" -- --replace '\U2, \L1' '(\w+) (\w+)'
check "replace by name and whole match" 0 "[John]-John [Smith]-Smith, [Jane]-Jane [Doe]-Doe." "" -- --replace '[${w}]-$&' '(?<w>\w+)'
check "empty replacement deletes" 0 "John Smith, Jane Doe" "" -- --replace '' '[.]'
check "replace without a match" 1 "John Smith, Jane Doe." "" -- --replace 'x' 'q'
feed 'abc'
check "replace before and after" 0 "aa-cc" "" -- --replace '$`-$'"'"'' b
check "replace empty matches" 0 "-a-b-c-" "" -- --replace '-' 'x*'
check "replace keeps other text" 0 "a\$\c" "" -- --replace '\$\\' b

# Captures after backtracking into a lazy optional group inside a repetition, and replace-all over the original
# text: a lookbehind sees the text before any replacement.
feed 'x1y!'
check "capture after a lazy optional group" 0 "[1]" "" -- --replace '[$1]' '(?:(\d)??\w)+(?(1)!|Q)'
feed 'aaa'
check "replace-all reads the original text" 0 "aXX" "" -- --replace 'X' '(?<=a)a'

# A search that runs out of its step budget is no "no match": the too-complex message, status 2.
feed 'aaaaaaaaaaaaaaaaaaaa!k'
TOO_COMPLEX="tvregex: The regular expression you are searching with is too complex when applied to $WORK/in"
check "step budget" 2 "" "$TOO_COMPLEX" -- '(\w+\s?)+$'
check "step budget, count" 2 "0" "$TOO_COMPLEX" -- --count '(\w+\s?)+$'
check "step budget, replace" 2 "" "$TOO_COMPLEX" -- --replace x '(\w+\s?)+$'

# Over 100,000 "a" without the character every match reads, the patterns that backtrack without end answer "no
# match" at once, forward and by the find-previous walk.
head -c 100000 /dev/zero | tr '\0' a >"$WORK/in"
for re in '(a+)+b' '(a|aa)+c' '((a|aa)+c)+' '(a+|b)+c|(a|aa)+d'; do
  check "required character missing: $re" 1 "0" "" -- --count "$re"
  check "required character missing, backward: $re" 1 "0" "" -- --backward --count "$re"
done

# Syntax errors: the message and its position in code units on standard error, status 2.
feed 'abc'
check "quantifier error" 2 "" "tvregex: The quantifier * can only be used after a token that can be repeated${NL}position 2 length 1" -- 'a**'
check "unclosed class" 2 "" "tvregex: The character class [ab does not have a closing bracket${NL}position 1 length 3" -- 'x[ab'
check "empty regex" 2 "" "tvregex: Please enter a regular expression to search for${NL}position 0 length 0" -- ''

# --list: the lines of a list file compiled as one list; each match names its 1-based item.
printf 'dog\n(c)\\1\n(?i)CAT\n' >"$WORK/list"
feed 'a cat, a dog, a Cat, cc\n'
check "list" 0 "2 3 3${NL}9 3 1${NL}16 3 3${NL}21 2 2" "" -- --list "$WORK/list"
check "list count" 0 "4" "" -- --count --list "$WORK/list"
check "list backward" 0 "21 2 2${NL}16 3 3${NL}9 3 1${NL}2 3 3" "" -- --backward --list "$WORK/list"
printf 'a\n(x\n' >"$WORK/list"
check "list item error" 2 "" "tvregex: The regex has 1 more opening round bracket than closing round brackets${NL}item 2 position 2 length 0" -- --list "$WORK/list"
feed 'aaaaaaaaaaaaaaaaaaaa!k'
printf 'zzz\n(\\w+\\s?)+$\n' >"$WORK/list"
check "list step budget" 2 "" "$TOO_COMPLEX" -- --list "$WORK/list"
printf '(a)\n\\1\n' >"$WORK/list"
check "list groups per item" 2 "" "tvregex: Backreference to undefined numbered capturing group 1${NL}item 2 position 0 length 2" -- --list "$WORK/list"

# --format and --buffer: the file searched as stored, positions in bytes, the same in every buffer class.
feed 'Caf\xc3\xa9 caf\xc3\xa9 \xef\xbb\xbfx\n'
for buffer in memory stream block; do
  check "utf8 in a $buffer buffer" 0 "0 5${NL}6 5" "" -- --format utf8 --buffer "$buffer" -i 'café'
  check "a signature stays content ($buffer)" 0 "12 3" "" -- --format utf8 --buffer "$buffer" '\x{FEFF}'
done
check "--buffer alone reads UTF-8" 0 "3" "" -- --buffer stream --count '\w+'
feed 'Caf\xe9 caf\xe9\n'
check "a code page" 0 "3 1${NL}8 1" "" -- --format win1252 'é'
feed 'a\0\xe9\0b\0'
check "UTF-16 LE bytes" 0 "2 4" "" -- --format utf16le 'éb'
check "unknown format" 2 "" "tvregex: nosuch is not a valid data format" -- --format nosuch x
"$TVREGEX" --buffer disk a "$WORK/in" >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: an unknown buffer class is not status 2"; failures=$((failures + 1)); }
"$TVREGEX" --format utf8 --replace x a "$WORK/in" >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: --format with --replace is not status 2"; failures=$((failures + 1)); }

# Characters beyond U+FFFF searched as stored: found in UTF-8, UTF-16 and UTF-32 at the bytes of the same
# characters as in the text read as UTF-8; no empty match falls between the halves of a pair.
feed 'a\xF0\x9F\x98\x80b\xF0\xA0\x80\x80c\xF0\x9F\x98\x80\n'
check "emoji, text" 0 "1 2${NL}7 2" "" -- '😀'
check "emoji, stored utf8" 0 "1 4${NL}11 4" "" -- --format utf8 '😀'
check "cjk extension b, stored utf8" 0 "6 4" "" -- --format utf8 '𠀀'
check "empty matches, stored utf8" 0 "0 1${NL}5 1${NL}10 1${NL}15 0${NL}16 0" "" -- --format utf8 '[a-c]?'
iconv -f UTF-8 -t UTF-16LE "$WORK/in" >"$WORK/in16"
"$TVREGEX" --format utf16le '😀' "$WORK/in16" >"$WORK/out" 2>&1
[[ $(cat "$WORK/out") == "2 4${NL}14 4" ]] || { echo "FAIL: emoji, stored utf16le"; failures=$((failures + 1)); }
iconv -f UTF-8 -t UTF-32BE "$WORK/in" >"$WORK/in32"
"$TVREGEX" --format utf32be '𠀀' "$WORK/in32" >"$WORK/out" 2>&1
[[ $(cat "$WORK/out") == "12 4" ]] || { echo "FAIL: cjk extension b, stored utf32be"; failures=$((failures + 1)); }

# Command-line errors and an unreadable file: status 2.
"$TVREGEX" -q a "$WORK/in" >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: an unknown option is not status 2"; failures=$((failures + 1)); }
"$TVREGEX" a >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: a missing file operand is not status 2"; failures=$((failures + 1)); }
"$TVREGEX" a "$WORK/missing" >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAIL: a missing file is not status 2"; failures=$((failures + 1)); }

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvregex: all checks passed"
