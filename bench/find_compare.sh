#!/usr/bin/env bash
# Find Next in the file control beside tvregex, on the same file and patterns, in one run.
#
# Generates SIZE_MB megabytes of lines of lowercase words (once; WORK keeps it with KEEP=1), then times:
#   - bench_editor_search: Find Next of the editor's search module over the file open in a shown file control, from
#     the caret at the start, of a literal text and of a regular expression that occur nowhere, so that each
#     command reads the whole file (the file is opened before the timing; the mean of its iterations, and the
#     first command alone, which reads from the disk the blocks the file buffer has not cached yet);
#   - tvregex --count on the same file and patterns as the module searches them (letter case ignored; the regex in
#     multi-line mode), with the file read through the forward reader (--buffer stream, as the search workers read
#     large files) and through the block buffer that reads blocks as they are needed (--buffer block, as the file
#     control reads); the best of REPEAT runs.
# Prints a Markdown table: seconds, MB/s, and the control's time over each tvregex time; and the load average.
#
# Usage: bench/find_compare.sh [SIZE_MB] [BUILD_BIN]      (defaults: 1024, build/bin)
# Settings: LITERAL, REGEX (the patterns; both must be absent from the words), REPEAT (default 1), WORK, KEEP.
set -euo pipefail

SIZE_MB=${1:-1024}
BIN=${2:-build/bin}
LITERAL=${LITERAL:-qqqqqqqqqq}
REGEX=${REGEX:-'[0-9]{3}-[0-9]{4}'}
REPEAT=${REPEAT:-1}
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$WORK"' EXIT
for tool in bench_editor_search tvregex; do
  [[ -x $BIN/$tool ]] || { echo "no $tool in $BIN (build it first)" >&2; exit 2; }
done

FILE=$WORK/words-$SIZE_MB.txt
if [[ ! -s $FILE ]]; then
  python3 - "$FILE" "$SIZE_MB" <<'EOF'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
rnd = random.Random(70)
def line():
    return " ".join("".join(chr(97 + rnd.randrange(26)) for _ in range(rnd.randint(2, 9)))
                    for _ in range(rnd.randint(4, 15))) + "\n"
chunks = ["".join(line() for _ in range(20000)).encode() for _ in range(8)]  # about 1.2 MB each
with open(path, "wb") as f:
    written, i = 0, 0
    while written < size:
        c = chunks[i % len(chunks)][: size - written]
        f.write(c)
        written += len(c)
        i += 1
EOF
fi
bytes=$(stat -c %s "$FILE")
if grep -qF -- "$LITERAL" "$FILE" || grep -qE -- "$REGEX" "$FILE"; then
  echo "a pattern occurs in the file: the comparison wants both absent" >&2
  exit 2
fi

now() { date +%s%N; }
# The best wall time of REPEAT runs of a command, in seconds.
best() {
  local b="" t0 t1 t
  for ((r = 0; r < REPEAT; r++)); do
    t0=$(now)
    "$@" >/dev/null || [[ $? -eq 1 ]]  # 1: no match, as expected
    t1=$(now)
    t=$(((t1 - t0) / 1000000))
    [[ -z $b || $t -lt $b ]] && b=$t
  done
  awk -v ms="$b" 'BEGIN { printf "%.3f", ms / 1000 }'
}

json=$WORK/bench.json
TARVEX_FIND_FILE=$FILE TARVEX_FIND_LITERAL=$LITERAL TARVEX_FIND_REGEX=$REGEX \
  "$BIN/bench_editor_search" --benchmark_format=json >"$json" 2>/dev/null
control() {  # the mean real time of benchmark $1 in seconds
  python3 - "$json" "$1" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
run = next(r for r in runs if r["name"].startswith("BM_FindNextAbsent/%s/" % sys.argv[2]))
assert run["found"] == 0, "the pattern was found"
scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[run["time_unit"]]
print("%.3f %.3f" % (run["real_time"] * scale, run["first_s"]))
EOF
}

read -r lit_ctl lit_first < <(control 0)
read -r re_ctl re_first < <(control 1)
lit_stream=$(best "$BIN/tvregex" -i --count --format utf8 --buffer stream -- "$LITERAL" "$FILE")
lit_block=$(best "$BIN/tvregex" -i --count --format utf8 --buffer block -- "$LITERAL" "$FILE")
re_stream=$(best "$BIN/tvregex" -i -m --count --format utf8 --buffer stream -- "$REGEX" "$FILE")
re_block=$(best "$BIN/tvregex" -i -m --count --format utf8 --buffer block -- "$REGEX" "$FILE")

row() {  # pattern, control seconds, first command's seconds, stream seconds, block seconds
  awk -v p="$1" -v c="$2" -v f="$3" -v s="$4" -v b="$5" -v n="$bytes" 'BEGIN {
    mb = n / 1e6
    printf "| %s | %.2f s (%.0f MB/s) | %.2f s | %.2f s (%.0f MB/s) | %.2f s (%.0f MB/s) | %.2f | %.2f |\n",
      p, c, mb / c, f, s, mb / s, b, mb / b, c / s, c / b }'
}
echo "File: $((bytes >> 20)) MB of lines of words; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| pattern (absent) | Find Next, file control (mean) | first Find Next | tvregex stream | tvregex block |" \
  "control / stream | control / block |"
echo "|---|---|---|---|---|---|---|"
row "literal \`$LITERAL\`" "$lit_ctl" "$lit_first" "$lit_stream" "$lit_block"
row "regex \`$REGEX\`" "$re_ctl" "$re_first" "$re_stream" "$re_block"
