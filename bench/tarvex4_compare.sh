#!/usr/bin/env bash
# The windowless program side by side with ripgrep, GNU grep and sed, in one run on one machine.
#
# Generates a tree of FILES small English-like files in FILES/100 folders and one file of BIG_MB megabytes, then
# times, for three patterns (a literal, a case-insensitive alternation of five words, a regular expression
# without a literal), `Tarvex4 /silent /preview ... /save out.txt` (results with numbered line contexts saved as
# text) against `rg -uu -n` and `grep -rIn` with their output into a file, over the tree and over the big file.
# Then a replace of one word with a ".bak" backup of every file, over REPLACE_FILES of the files, by
# `Tarvex4 /silent /execute /replace` (without /save: quick execution, no results kept) against
# `sed -i.bak` over the same files (fresh copies for each). Prints a Markdown table: seconds, our time over
# ripgrep's (search) or sed's (replace), and the matched lines each tool reported.
#
# Usage: bench/tarvex4_compare.sh [TARVEX4]            (default build/bin/Tarvex4)
# Sizes: FILES (default 100000), BIG_MB (1024), REPLACE_FILES (10000). WORK (default a temporary folder) keeps the
# generated files; KEEP=1 leaves them there for another run. ripgrep is installed from Debian when missing (for
# this benchmark only). Settings, caches and the runtime folder point into WORK.
set -euo pipefail

T4=$(realpath "${1:-build/bin/Tarvex4}")
FILES=${FILES:-100000}
BIG_MB=${BIG_MB:-1024}
REPLACE_FILES=${REPLACE_FILES:-10000}
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

if ! command -v rg >/dev/null; then
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ripgrep >/dev/null
fi
[[ -x $T4 ]] || { echo "no Tarvex4 at $T4 (build it first)" >&2; exit 2; }

TREE=$WORK/tree
BIG=$WORK/big/big.txt
if [[ ! -f $WORK/generated-$FILES-$BIG_MB ]]; then
  rm -rf "$TREE" "$WORK/big"
  mkdir -p "$WORK/big"
  python3 - "$TREE" "$FILES" "$BIG" "$BIG_MB" <<'EOF'
import os, random, sys
tree, files, big, big_mb = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
rnd = random.Random(38)
common = ("the of and to in is was that for it with as his on be at by had not are but from or have an they which "
          "one you were her all she there would their we him been has when who will more no if out so said what up "
          "its about into than them can only other new some could time these two may then do first any my now "
          "such like our over man me even most made after also did many before must through back years where much "
          "your way well down should because each just those people how too little state good very make world").split()
rare = "Holmes Watson Lestrade Moriarty Hudson".split()
def line():
    words = []
    for _ in range(rnd.randint(4, 16)):
        r = rnd.random()
        if r < 0.002:
            words.append(rnd.choice(rare))
        elif r < 0.003:
            words.append("%s%d@%s.com" % (rnd.choice(common), rnd.randint(1, 99), rnd.choice(common)))
        else:
            words.append(rnd.choice(common))
    return " ".join(words) + ".\n"
lines = [line() for _ in range(50000)]
for i in range(files):
    folder = os.path.join(tree, "d%03d" % (i // 100))
    if i % 100 == 0:
        os.makedirs(folder, exist_ok=True)
    start = rnd.randrange(len(lines) - 20)
    with open(os.path.join(folder, "f%06d.txt" % i), "w") as f:
        f.write("".join(lines[start:start + rnd.randint(5, 20)]))
chunk = "".join(lines).encode()
with open(big, "wb") as f:
    left = big_mb << 20
    while left > 0:
        part = chunk[:left]
        f.write(part)
        left -= len(part)
EOF
  touch "$WORK/generated-$FILES-$BIG_MB"
fi

now() { date +%s.%N; }
ROWS=()
# row LABEL TOOL SECONDS LINES REFERENCE_SECONDS
row() {
  local ratio=""
  [[ -n ${5:-} ]] && ratio=$(python3 -c "print(f'{$3/$5:.2f}')")
  ROWS+=("| $1 | $2 | $(printf '%.2f' "$3") | $ratio | $4 |")
}
# timed COMMAND...: runs it, sets SECONDS_TAKEN (the exit status 1 of "nothing found" is no failure).
timed() {
  local t0 t1
  t0=$(now)
  "$@" || [[ $? == 1 ]]
  t1=$(now)
  SECONDS_TAKEN=$(python3 -c "print($t1 - $t0)")
}

search() {  # LABEL TARGET T4_ARGS... -- RG_ARGS... -- GREP_ARGS...
  local label=$1 target=$2
  shift 2
  local t4=() rg=() gr=()
  while [[ $1 != -- ]]; do t4+=("$1"); shift; done
  shift
  while [[ $1 != -- ]]; do rg+=("$1"); shift; done
  shift
  gr=("$@")
  local folder=(/folderrecurse "$target")
  [[ -f $target ]] && folder=(/file "$target")
  timed "$T4" /silent /preview /search "${t4[@]}" "${folder[@]}" /save "$WORK/t4.txt" utf8
  local ours=$SECONDS_TAKEN
  timed bash -c 'rg -uu -n "$@" >"$0"' "$WORK/rg.txt" "${rg[@]}" "$target"
  local theirs=$SECONDS_TAKEN
  timed bash -c 'grep -rIn "$@" >"$0"' "$WORK/grep.txt" "${gr[@]}" "$target"
  local gnu=$SECONDS_TAKEN
  row "$label" "Tarvex4" "$ours" "$(sort -u "$WORK/t4.txt" | wc -l)" "$theirs"
  row "$label" "rg -uu" "$theirs" "$(wc -l <"$WORK/rg.txt")"
  row "$label" "grep -rI" "$gnu" "$(wc -l <"$WORK/grep.txt")"
}

for target in "$TREE" "$BIG"; do
  what=tree
  [[ $target == "$BIG" ]] && what="${BIG_MB} MB file"
  search "literal, $what" "$target" /literal /optcase 1 /searchtext Moriarty -- -F Moriarty -- -F Moriarty
  search "5 words -i, $what" "$target" /regex /optcase 0 /searchtext 'holmes|watson|lestrade|moriarty|hudson' \
    -- -i 'holmes|watson|lestrade|moriarty|hudson' -- -i -E 'holmes|watson|lestrade|moriarty|hudson'
  search "regex, $what" "$target" /regex /optcase 1 /searchtext '\w+@\w+\.\w+' -- '\w+@\w+\.\w+' \
    -- -E '\w+@\w+\.\w+'
done

# The replace: the first REPLACE_FILES files, fresh copies for each tool.
rm -rf "$WORK/rep-t4" "$WORK/rep-sed"
mkdir -p "$WORK/rep-t4"
# The list is written whole first: "head" closing a pipe early would fail the pipeline.
(cd "$TREE" && find . -type f | sort >"$WORK/all-files" && head -n "$REPLACE_FILES" "$WORK/all-files" | tar -cf - -T -) |
  tar -xf - -C "$WORK/rep-t4"
cp -r "$WORK/rep-t4" "$WORK/rep-sed"
timed "$T4" /silent /execute /replace /literal /optcase 1 /searchtext which /replacetext WHICH /target same \
  /backup "single bak" "same folder" /noundo /folderrecurse "$WORK/rep-t4"
ours=$SECONDS_TAKEN
timed bash -c 'find "$0" -type f -print0 | xargs -0 sed -i.bak "s/which/WHICH/g"' "$WORK/rep-sed"
row "replace, $REPLACE_FILES files" "Tarvex4" "$ours" "$(grep -rl WHICH --exclude='*.bak' "$WORK/rep-t4" | wc -l) files" "$SECONDS_TAKEN"
row "replace, $REPLACE_FILES files" "sed -i.bak" "$SECONDS_TAKEN" "$(grep -rl WHICH --exclude='*.bak' "$WORK/rep-sed" | wc -l) files"

echo "| run | tool | seconds | ours / reference | lines |"
echo "|---|---|---|---|---|"
printf '%s\n' "${ROWS[@]}"
