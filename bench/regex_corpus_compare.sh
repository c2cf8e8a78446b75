#!/usr/bin/env bash
# The regex engine over real C sources, side by side with ripgrep and PCRE2's interpreter, one core each, in
# one run: the corpus of bench/linux_corpus.sh (Linux 6.1 .c files, 200 MB) searched as stored in UTF-8 by
# `tvregex --count --format utf8 --buffer memory`, by `rg -j1 --count-matches` and by `pcre2grep --no-jit -c`
# (which counts lines, not matches). Every pattern of the list below gets a row, and the literal, the
# comment spans (with and without dot-all), (\w+)\s+\1 and [^\x00-\x7F]+ a row for each of the other byte buffers;
# ROWS=buffers runs those rows alone (to compare two builds). Times are the shortest of
# REPEAT runs (default 3): on a shared machine the other runs' load only ever adds time. The in-process
# comparison with PCRE2's interpreter and JIT on the same text is bench_regex_compare
# (TARVEX_REGEX_CORPUS=$(bench/linux_corpus.sh)). LOCK=FILE takes that lock (flock) around each row alone, so that
# on a machine whose measuring cores are shared the others can measure between rows; a row's three programs
# still run in one hold of it.
#
# Usage: bench/regex_corpus_compare.sh [TVREGEX] [CORPUS]   (defaults: build/bin/tvregex, bench/linux_corpus.sh)
set -euo pipefail

TVREGEX=${1:-build/bin/tvregex}
CORPUS=${2:-$("$(dirname "$0")"/linux_corpus.sh)}
export REPEAT=${REPEAT:-3}
[[ -x $TVREGEX ]] || { echo "no tvregex at $TVREGEX (build it first)" >&2; exit 2; }
command -v rg >/dev/null || { echo "ripgrep (rg) is not installed" >&2; exit 2; }
HAVE_PCRE2GREP=$(command -v pcre2grep >/dev/null && echo 1 || echo 0)

# pattern, then our options, ripgrep's and pcre2grep's (ripgrep needs PCRE2 for back-references and
# lookbehind, and its multi-line mode where a match may cross a line end; pcre2grep's multi-line mode takes
# minutes over the corpus, so it skips those).
CASES=(
  'PM_RESUME|||'
  'ERR_SYS|PME_TURN_OFF|LINK_REQ_RST|CFG_BME_EVT|||'
  '[^\x00-\x7F]+|||'
  '(?s)/\*.*?\*/||-U|skip'
  '(\w+)\s+\1||-UP|skip'
  '(?<=struct )\w+||-P|'
  'straße|größe|café|||'
  'straße|größe|café|-i|-i|-i'
  'struct|-i|-i|-i'
  '[A-Z][a-z]+ [A-Z][a-z]+|||'
  '\w+@\w+\.\w+|||'
  '\d{4}-\d{2}-\d{2}|||'
  '(\w+)=(\d+)|||'
)

# now and timed (the shortest of REPEAT runs).
source "$(dirname "$0")/timing.sh"
ratio() { if (($(echo "$2 > 0" | bc -l))); then printf '%.2f' "$(echo "$1 / $2" | bc -l)"; else echo -; fi; }
# The patterns hold '|': the fields are split off at the last three.
split() {
  local rest=$1
  P_GREP=${rest##*|} rest=${rest%|*}
  P_RG=${rest##*|} rest=${rest%|*}
  P_OURS=${rest##*|} P_PATTERN=${rest%|*}
}

mb=$(echo "scale=1; $(stat -c %s "$CORPUS") / 1048576" | bc -l)
echo "Corpus: $CORPUS ($mb MB); one core each; best of $REPEAT; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| pattern | options | buffer | ours s | rg -j1 s | ours / rg | pcre2grep --no-jit s | ours / pcre2grep | ours / rg counts |"
echo "|---|---|---|---|---|---|---|---|---|"
row() {  # pattern, our options (one word or empty), rg's, pcre2grep's, buffer
  if [[ -n ${LOCK:-} ]]; then
    exec 9>"$LOCK"
    flock 9
  fi
  locked_row "$@"
  if [[ -n ${LOCK:-} ]]; then exec 9>&-; fi
}
locked_row() {
  local pattern=$1 ours=$2 rgopt=$3 grepopt=$4 buffer=$5
  timed T "$TVREGEX" --count $ours --format utf8 --buffer "$buffer" "$pattern" "$CORPUS"
  timed R rg -j1 --count-matches --no-filename $rgopt -e "$pattern" "$CORPUS"
  local grep_s=- grep_ratio=-
  if [[ $HAVE_PCRE2GREP == 1 && $grepopt != skip ]]; then
    timed G pcre2grep --no-jit -c -u $grepopt -e "$pattern" "$CORPUS"
    grep_s=$G_s grep_ratio=$(ratio "$T_s" "$G_s")
  fi
  echo "| \`${pattern//|/\\|}\` | $ours | $buffer | $T_s | $R_s | $(ratio "$T_s" "$R_s") | $grep_s | $grep_ratio | $T_out / $R_out |"
}
if [[ ${ROWS:-all} != buffers ]]; then
  for c in "${CASES[@]}"; do
    split "$c"
    row "$P_PATTERN" "$P_OURS" "$P_RG" "$P_GREP" memory
  done
fi
for buffer in stream block; do row PM_RESUME "" "" "" "$buffer"; done
# The lazy comment spans through the other two buffers, which the matcher reads piece by piece in place (the
# reader's window, the blocks); the span without dot-all stops at every line break.
for buffer in stream block; do row '(?s)/\*.*?\*/' "" -U skip "$buffer"; done
for buffer in memory stream block; do row '/\*.*?\*/' "" "" "" "$buffer"; done
# A back-reference after a word, and runs of characters beyond ASCII, through the two buffers that read a file in
# pieces (the forward reader, which the workers read a file beyond the memory limit through, and the blocks).
for buffer in stream block; do
  row '(\w+)\s+\1' "" -UP skip "$buffer"
  row '[^\x00-\x7F]+' "" "" "" "$buffer"
done
