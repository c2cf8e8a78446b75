#!/usr/bin/env bash
# Execute with results saved, over one file with many matches: `Tarvex4 /silent /execute /replace ... /save FILE`
# over a text of SIZES megabytes (default "2 8 60") in which every line holds matches, with a longer text, so that the run keeps a
# context per line and a change per match. The time should grow with the size, not with its square. Prints a
# Markdown table: megabytes, matches, seconds, seconds per megabyte, and the same for the build BEFORE names (a path
# to another Tarvex4, run only up to BEFORE_MAX_MB, default 8: an earlier build may take minutes past that).
#
# Usage: bench/execute_save_compare.sh [TARVEX4]        (default build/bin/Tarvex4)
set -euo pipefail

T4=$(realpath "${1:-build/bin/Tarvex4}")
SIZES=${SIZES:-2 8 60}
BEFORE=${BEFORE:-}
BEFORE_MAX_MB=${BEFORE_MAX_MB:-8}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
[[ -x $T4 ]] || { echo "no Tarvex4 at $T4 (build it first)" >&2; exit 2; }

now() { date +%s.%N; }
# run BINARY FILE: a fresh copy of FILE replaced with results saved; prints seconds.
run() {
  rm -rf "$WORK/run" && mkdir -p "$WORK/run" && cp "$2" "$WORK/run/f.txt"
  local t0 t1
  t0=$(now)
  "$1" /silent /execute /replace /literal /optcase 1 /searchtext which /replacetext WHICHEVER /target same \
    /backup "single bak" "same folder" /noundo /file "$WORK/run/f.txt" /save "$WORK/out.txt" utf8 >/dev/null
  t1=$(now)
  python3 -c "print(f'{$t1 - $t0:.2f}')"
}

echo "| MB | matches | seconds | s / MB | before s | before s / MB |"
echo "|---|---|---|---|---|---|"
for mb in $SIZES; do
  python3 - "$WORK/text-$mb.txt" "$mb" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
rnd = random.Random(84)
words = "the of and to which in is was that for it with as his on be at by had not are but from or have".split()
with open(path, "w") as f:
    written = 0
    while written < size:
        line = " ".join(rnd.choice(words) for _ in range(rnd.randint(6, 14))) + " which.\n"
        f.write(line)
        written += len(line)
PY
  matches=$(grep -o which "$WORK/text-$mb.txt" | wc -l)
  ours=$(run "$T4" "$WORK/text-$mb.txt")
  before=- before_rate=-
  if [[ -n $BEFORE && $mb -le $BEFORE_MAX_MB ]]; then
    before=$(run "$(realpath "$BEFORE")" "$WORK/text-$mb.txt")
    before_rate=$(python3 -c "print(f'{$before / $mb:.3f}')")
  fi
  echo "| $mb | $matches | $ours | $(python3 -c "print(f'{$ours / $mb:.3f}')") | $before | $before_rate |"
done
