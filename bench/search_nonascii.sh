#!/usr/bin/env bash
# Search speed of literals without ASCII characters over UTF-8 files, side by side with ripgrep, one core each.
#
# Generates FILES UTF-8 files (with a byte-order mark, which the workers read UTF-8 by) of about 2 MB of
# Cyrillic words; one file in ten holds a few "привет" in three letter cases, the others only words that share
# its first letters (and, with the case ignored, ПРИВЕТСТВИЕ and Приветливо, which hold it: every file matches
# then, about 5,000 times). Times `tvrun --quick --threads 1` (every match counted, none stored) for the literal
# with the case kept and ignored, and `rg -j1 --count-matches`, three rounds each, in the same run. FULL=1 times
# instead every match stored with its line context (`tvrun --threads 1` without --quick), over files in which
# the literal itself is common (one word in five hundred).
#
# Usage: bench/search_nonascii.sh [FILES] [TVRUN] [BEFORE]     (defaults: 100, build/bin/tvrun, none)
# BEFORE, another build's tvrun, adds its columns to the same rounds (a change's before and after).
# WORK (default a temporary folder) keeps the generated files; set KEEP=1 to leave them there.
set -euo pipefail

FILES=${1:-100}
TVRUN=${2:-build/bin/tvrun}
BEFORE=${3:-}
FULL=${FULL:-0}
WORK=${WORK:-$(mktemp -d)}
FILESDIR=$WORK/files$([[ $FULL == 1 ]] && echo -full || true)
mkdir -p "$FILESDIR"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$WORK"' EXIT
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed" >&2; exit 2; }
[[ -x $TVRUN ]] || { echo "no tvrun at $TVRUN (build it first)" >&2; exit 2; }
[[ -z $BEFORE || -x $BEFORE ]] || { echo "no tvrun at $BEFORE" >&2; exit 2; }

[[ -e $FILESDIR/f0000.txt ]] || python3 - "$FILESDIR" "$FILES" "$FULL" <<'PY'
import random, sys
folder, count, full = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
rnd = random.Random(2212)
words = ("и в не на я что он с как а то это по к но они мы все она так его же от из у за вы бы было да мне "
         "когда был только уже ты для ещё если нет здесь там время человек жизнь день рука дело глаз слово место "
         "лицо друг сторона дом вопрос работа город страна голос мир история земля сила час конец вид система "
         "часть отец женщина деньги машина вода утро ночь стол окно дорога книга школа любовь солнце небо море "
         "лес поле река привычка ПРИВЕТСТВИЕ Приветливо приведение").split()
rare = ["привет", "Привет", "ПРИВЕТ"]
for n in range(count):
    p = 0.002 if full else 0.0002 if n % 10 == 0 else 0.0
    lines, size = [b"\xEF\xBB\xBF"], 0
    while size < 2 << 20:
        line = " ".join(rnd.choice(rare) if rnd.random() < p else rnd.choice(words)
                        for _ in range(rnd.randint(4, 14))) + rnd.choice([".", ",", ""]) + "\n"
        lines.append(line.encode())
        size += len(lines[-1])
    open("%s/f%04d.txt" % (folder, n), "wb").write(b"".join(lines))
PY

H='<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2"><actionfile>'
E='</actionfile></tvr:tarvex>'
printf '%s<action actiontype="search" searchtype="literal" casesensitive="1"><searchtext>привет</searchtext></action>%s\n' \
  "$H" "$E" >"$WORK/case.tva"
printf '%s<action actiontype="search" searchtype="literal"><searchtext>привет</searchtext></action>%s\n' \
  "$H" "$E" >"$WORK/nocase.tva"

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
RG=(rg -j1 --count-matches)
if [[ $FULL == 1 ]]; then
  OURS=(--threads 1) MODE="every match stored with its line"
else
  OURS=(--quick --threads 1) MODE="every match counted"
fi
echo "Files searched $MODE; seconds; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| round | case kept: ours |${BEFORE:+ before |} rg | case ignored: ours |${BEFORE:+ before |} rg -i |"
echo "|---|---|${BEFORE:+---|}---|---|${BEFORE:+---|}---|"
for round in 1 2 3; do
  row="| $round | $(seconds "$TVRUN" "${OURS[@]}" "$WORK/case.tva" "$FILESDIR") |"
  [[ -z $BEFORE ]] || row+=" $(seconds "$BEFORE" "${OURS[@]}" "$WORK/case.tva" "$FILESDIR") |"
  row+=" $(seconds "${RG[@]}" привет "$FILESDIR") |"
  row+=" $(seconds "$TVRUN" "${OURS[@]}" "$WORK/nocase.tva" "$FILESDIR") |"
  [[ -z $BEFORE ]] || row+=" $(seconds "$BEFORE" "${OURS[@]}" "$WORK/nocase.tva" "$FILESDIR") |"
  row+=" $(seconds "${RG[@]}" -i привет "$FILESDIR") |"
  echo "$row"
done
