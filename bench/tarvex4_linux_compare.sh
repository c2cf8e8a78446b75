#!/usr/bin/env bash
# The windowless program over a real source tree, side by side with ripgrep, ugrep, GNU grep and find, in one run.
#
# Corpus: the Linux 6.1 source tree of the Debian package linux-source-6.1 (installed by this script when missing
# and extracted into CACHE, never into the checkout), a text of BIG_MB megabytes made by repeating the tree's
# Documentation, a TEXT_MB slice of it with its UTF-16 LE and Latin-1 copies, and the tree's drivers/net packed as
# .zip and .tar.gz; then a held-out tree copied at run time from /usr/include, /usr/share/doc and /usr/lib/python3.
# With GENERATED=1 the project's own generated tree (bench/tarvex4_compare.sh) runs after it as a
# second corpus.
#
# Every tool includes hidden files, numbers lines and writes its output into a file; Tarvex4 runs as
# `Tarvex4 /silent /preview ... /save FILE utf8` with GrepThreadsMin and HiddenFiles set in its settings file.
# THREADS (default 4) is given to every tool that has threads (Tarvex4's workers, rg -j, ugrep -J); GNU grep and
# find have one. Prints a Markdown table: seconds of each tool, our time over each peer's, peak memory, and the lines
# each reported (Tarvex4's are its saved lines, one per matched line, with the files it reported in error apart); the
# least of REPEAT timed runs (default 3) after an untimed warm-up run of every tool of the row, the tools taking
# turns in an order rotated each round. A replace preview writes nothing: the tree is only read.
#
# Usage: bench/tarvex4_linux_compare.sh [TARVEX4]        (default build/bin/Tarvex4)
# With BASE (another Tarvex4, say main's build) each row runs that one too, taking turns with the others: its time,
# TARVEX4's time over its, and whether its saved results are byte for byte those of TARVEX4 (cmp).
# Settings: THREADS, REPEAT, BIG_MB (1024), TEXT_MB (256), CACHE (default ~/.cache/tarvex4-bench: the extracted
# tree and the made texts stay there for later runs), ONLY (a regular expression: only the rows whose label
# matches), CORPUS (a tree already extracted, used instead of the package's; default /work/corpus/linux-source-6.1
# when it exists).
set -euo pipefail

T4=$(realpath "${1:-build/bin/Tarvex4}")
THREADS=${THREADS:-4}
REPEAT=${REPEAT:-3}
BIG_MB=${BIG_MB:-1024}
TEXT_MB=${TEXT_MB:-256}
ONLY=${ONLY:-.}
CACHE=${CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex4-bench}
mkdir -p "$CACHE"
CACHE=$(realpath "$CACHE")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
[[ -x $T4 ]] || { echo "no Tarvex4 at $T4 (build it first)" >&2; exit 2; }
BASE=${BASE:+$(realpath "$BASE")}
[[ -z $BASE || -x $BASE ]] || { echo "no Tarvex4 at $BASE" >&2; exit 2; }

need() {  # COMMAND PACKAGE: installs the Debian package when the command is missing (for this benchmark only)
  command -v "$1" >/dev/null && return
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$2" >/dev/null
}
need rg ripgrep
need ugrep ugrep
need zip zip
need iconv libc-bin

# The tree: an extracted copy given by CORPUS, else the package's tarball extracted into the cache.
TREE=${CORPUS:-}
if [[ -z $TREE && -d /work/corpus/linux-source-6.1 ]]; then TREE=/work/corpus/linux-source-6.1; fi
if [[ -z $TREE ]]; then
  TREE=$CACHE/linux-source-6.1
  if [[ ! -f $CACHE/linux-source-6.1.done ]]; then
    [[ -f /usr/src/linux-source-6.1.tar.xz ]] ||
      apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends linux-source-6.1 >/dev/null
    rm -rf "$TREE"
    tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$CACHE"
    touch "$CACHE/linux-source-6.1.done"
  fi
fi
TREE=$(realpath "$TREE")

# The texts: the Documentation's text files repeated up to BIG_MB, its first TEXT_MB as UTF-16 LE and Latin-1.
BIG=$CACHE/docs-$BIG_MB.txt
TEXT=$CACHE/docs-$TEXT_MB.txt
if [[ ! -s $BIG ]]; then
  find "$TREE/Documentation" -type f \( -name '*.rst' -o -name '*.txt' \) -print0 | sort -z | xargs -0 cat \
    >"$WORK/docs-once.txt"
  python3 - "$WORK/docs-once.txt" "$BIG" "$BIG_MB" <<'EOF'
import sys
chunk, path, size = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3]) << 20
with open(path + ".part", "wb") as f:
    left = size
    while left > 0:
        part = chunk[:left]
        f.write(part)
        left -= len(part)
import os
os.replace(path + ".part", path)
EOF
fi
if [[ ! -s $TEXT-latin1 ]]; then
  head -c "$((TEXT_MB << 20))" "$BIG" >"$TEXT"
  iconv -c -f UTF-8 -t UTF-16LE "$TEXT" >"$TEXT-utf16le"
  iconv -c -f UTF-8 -t LATIN1 "$TEXT" >"$TEXT-latin1.part" || true
  mv "$TEXT-latin1.part" "$TEXT-latin1"
fi
NET=$CACHE/drivers-net
if [[ ! -s $NET.tar.gz ]]; then
  (cd "$TREE/drivers" && zip -qr "$NET.zip.part" net && mv "$NET.zip.part" "$NET.zip")
  tar -czf "$NET.tar.gz.part" -C "$TREE/drivers" net && mv "$NET.tar.gz.part" "$NET.tar.gz"
fi

export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Velmora/Tarvex 4" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[Prefs]\nGrepThreadsMin=%s\nHiddenFiles=1\n' "$THREADS" >"$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"

now() { date +%s.%N; }
# run_once I: runs the row's tool I once (command line CMDS[I], quoted for eval), its standard output into
# $WORK/out.I and its standard error into $WORK/err.I (a replace preview names every file it could not change);
# adds its seconds and peak resident memory (MB) to TIMES[I] and PEAKS[I]. The exit status 1 of "nothing found" is
# no failure, nor, for our own programs (the first OURS tools), the status 2 of a run that saved files in error:
# they are counted apart.
run_once() {
  local i=$1 t0 t1 status=0
  t0=$(now)
  eval "/usr/bin/time -f %M -o \"\$WORK/peak\" ${CMDS[$i]}" >"$WORK/out.$i" 2>"$WORK/err.$i" || status=$?
  t1=$(now)
  [[ $status == 0 || $status == 1 || ($status == 2 && $i -lt $OURS) ]] || {
    echo "${NAMES[$i]} failed with status $status:" >&2
    tail -n 5 "$WORK/err.$i" >&2
    return "$status"
  }
  TIMES[i]+="$(python3 -c "print($t1 - $t0)") "
  PEAKS[i]+="$(($(tail -n 1 "$WORK/peak") / 1024)) "
}
# take_turns: one untimed warm-up run of every tool of the row (the page cache is then warm for all of them),
# then REPEAT rounds in which every tool runs once; the order of a round is rotated by one each round, so that
# no tool always runs first or right after the same one.
take_turns() {
  local n=${#CMDS[@]} r k
  TIMES=() PEAKS=()
  for ((k = 0; k < n; ++k)); do run_once "$k" || return; done
  TIMES=() PEAKS=()
  for ((r = 0; r < REPEAT; ++r)); do
    for ((k = 0; k < n; ++k)); do run_once "$(((r + k) % n))" || return; done
  done
}
# least "N N ...": the smallest of the numbers; largest: the largest.
least() { python3 -c "import sys; print(min(float(w) for w in sys.argv[1].split()))" "$1"; }
largest() { python3 -c "import sys; print(max(int(w) for w in sys.argv[1].split()))" "$1"; }
quoted() { printf '%q ' "$@"; }

echo "Corpus: $TREE ($(find "$TREE" -type f | wc -l) files); $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg);" \
  "threads: Tarvex4 $THREADS, rg -j$THREADS, ugrep -J$THREADS, grep 1, find 1;" \
  "seconds: the least of $REPEAT timed runs after a warm-up run, the tools taking turns"
echo
# One small file: what a start costs. The CPU time (user + system) is the median of ONE_RUNS runs (default 21; the
# programs take turns, so a change of load hits each alike), peak memory the largest of them; libraries are those
# the loader mapped, dlopen included.
if [[ one =~ $ONLY ]]; then
  ONE=(/silent /preview /literal /searchtext Linux /file "$TREE/README" /save "$WORK/one.txt" utf8)
  names=(Tarvex4) progs=("$T4 ${ONE[*]}")
  [[ -z $BASE ]] || { names+=("Tarvex4 (BASE)"); progs+=("$BASE ${ONE[*]}"); }
  names+=(rg) progs+=("rg -n Linux $TREE/README")
  for ((r = 0; r < ${ONE_RUNS:-21}; ++r)); do
    for i in "${!progs[@]}"; do
      # shellcheck disable=SC2086 # the words of a command line without blanks in its paths
      /usr/bin/time -f '%U %S %M' -a -o "$WORK/one.$i" ${progs[$i]} >/dev/null 2>&1 || true
    done
  done
  echo "| one file | CPU median ms | libraries | peak MB |"
  echo "|---|---|---|---|"
  for i in "${!progs[@]}"; do
    # shellcheck disable=SC2086
    libs=$(LD_DEBUG=files ${progs[$i]} 2>&1 >/dev/null | grep -cE 'file=.*\[0\];  (needed|dynamically loaded) by' || true)
    python3 - "$WORK/one.$i" "${names[$i]}" "$libs" <<'EOF2'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip() and not line.startswith("Command")]
cpu = statistics.median((float(u) + float(s)) * 1000 for u, s, _ in rows)
print(f"| {sys.argv[2]} | {cpu:.0f} | {sys.argv[3]} | {max(int(m) for _, _, m in rows) / 1024:.1f} |")
EOF2
  done
  echo
fi

echo "| run | tool | seconds | Tarvex4 / tool | peak MB | lines |"
echo "|---|---|---|---|---|---|"

# compare LABEL T4_ARGS... -- PEER_NAME PEER_COMMAND... [-- PEER_NAME PEER_COMMAND...]...
# Tarvex4 runs with the given words (its results saved as text); each peer's standard output is counted. The tools
# take turns (take_turns); each one's seconds are the least of its REPEAT timed runs, its peak the largest.
# With COUNTED=1 Tarvex4 runs in quick execute mode instead of the preview, counting matches without keeping them, and
# saves its results as a results file; its lines column is then the match count that file gives, and each peer's
# column the first line it printed (its count).
compare() {
  local label=$1
  shift
  [[ $label =~ $ONLY ]] || return 0
  local t4=() mode=/preview save=t4.txt base=base.txt
  [[ ${COUNTED:-0} == 1 ]] && mode=/quick save=t4.tvr base=base.tvr
  while [[ $# -gt 0 && $1 != -- ]]; do t4+=("$1"); shift; done
  NAMES=(Tarvex4) CMDS=("$(quoted "$T4" /silent "$mode" "${t4[@]}" /save "$WORK/$save" utf8)")
  if [[ -n $BASE ]]; then
    NAMES+=("Tarvex4 (BASE)") CMDS+=("$(quoted "$BASE" /silent "$mode" "${t4[@]}" /save "$WORK/$base" utf8)")
  fi
  OURS=${#CMDS[@]}
  while [[ $# -gt 0 ]]; do
    shift  # the --
    local name=$1 peer=()
    shift
    while [[ $# -gt 0 && $1 != -- ]]; do peer+=("$1"); shift; done
    NAMES+=("$name") CMDS+=("$(quoted "${peer[@]}")")
  done
  take_turns
  local ours i seconds
  ours=$(least "${TIMES[0]}")
  # Files it could not search are saved as "PATH: error: REASON" lines: counted apart from the matched lines.
  local errors lines
  if [[ $mode == /quick ]]; then
    lines="$(grep -o -m 1 ' matchcount="[0-9]*"' "$WORK/$save" | head -n 1 | tr -dc 0-9) counted"
  else
    errors=$(grep -c ': error: ' "$WORK/t4.txt" || true)
    lines=$(($(wc -l <"$WORK/t4.txt") - errors))
    [[ $errors == 0 ]] || lines="$lines (and $errors files in error)"
  fi
  echo "| $label | Tarvex4 | $(printf '%.2f' "$ours") | | $(largest "${PEAKS[0]}") | $lines |"
  for ((i = 1; i < ${#CMDS[@]}; ++i)); do
    seconds=$(least "${TIMES[$i]}")
    local ratio what
    ratio=$(python3 -c "print(f'{$ours/$seconds:.2f}')")
    if ((i < OURS)); then
      what="same saved results: no"
      cmp -s "$WORK/$save" "$WORK/$base" && what="same saved results: yes"
    elif [[ $mode == /quick ]]; then
      what=$(head -n 1 "$WORK/out.$i")
    else
      what=$(wc -l <"$WORK/out.$i")
    fi
    echo "| $label | ${NAMES[$i]} | $(printf '%.2f' "$seconds") | $ratio | $(largest "${PEAKS[$i]}") | $what |"
  done
}

RG=(rg -uu -n -j"$THREADS")
UG=(ugrep -r -. -I -n -J"$THREADS")
GR=(env LC_ALL=C.UTF-8 grep -rIn)
LIT=MAX_SCHEDULE_TIMEOUT
ALT4='kmalloc|kzalloc|vmalloc|kvfree'
NOLIT='\w{5}\s+\w{5}\s+\w{5}'
BIGLIT=Torvalds
ALT5='torvalds|morton|hartman|molnar|gleixner'

tree=(/folderrecurse "$TREE")
compare "literal, tree" /search /literal /optcase 1 /searchtext "$LIT" "${tree[@]}" \
  -- "rg" "${RG[@]}" -F "$LIT" "$TREE" -- "ugrep" "${UG[@]}" -F "$LIT" "$TREE" -- "grep" "${GR[@]}" -F "$LIT" "$TREE"
compare "4 words -i, tree" /search /regex /optcase 0 /searchtext "$ALT4" "${tree[@]}" \
  -- "rg" "${RG[@]}" -i "$ALT4" "$TREE" -- "ugrep" "${UG[@]}" -i -E "$ALT4" "$TREE" \
  -- "grep" "${GR[@]}" -i -E "$ALT4" "$TREE"
# \s stays within a line for the peers: none of them matches across a line break without being told.
compare "regex without literal, tree" /search /regex /optcase 1 /searchtext "${NOLIT//\\s/[ \\t]}" "${tree[@]}" \
  -- "rg" "${RG[@]}" "${NOLIT//\\s/[ \\t]}" "$TREE" -- "ugrep" "${UG[@]}" -P "${NOLIT//\\s/[ \\t]}" "$TREE" \
  -- "grep" "${GR[@]}" -P "${NOLIT//\\s/[ \\t]}" "$TREE"
big=(/file "$BIG")
# rg maps a single file; --no-mmap has it read the file as Tarvex4 does.
compare "literal, ${BIG_MB} MB text" /search /literal /optcase 1 /searchtext "$BIGLIT" "${big[@]}" \
  -- "rg" "${RG[@]}" -F "$BIGLIT" "$BIG" -- "rg --no-mmap" "${RG[@]}" --no-mmap -F "$BIGLIT" "$BIG" -- "ugrep" "${UG[@]}" -F "$BIGLIT" "$BIG" -- "grep" "${GR[@]}" -F "$BIGLIT" "$BIG"
compare "5 names -i, ${BIG_MB} MB text" /search /regex /optcase 0 /searchtext "$ALT5" "${big[@]}" \
  -- "rg" "${RG[@]}" -i "$ALT5" "$BIG" -- "ugrep" "${UG[@]}" -i -E "$ALT5" "$BIG" -- "grep" "${GR[@]}" -i -E "$ALT5" "$BIG"
# Every match shown: Tarvex4 saves a line per match (path, line number, the line), and so do the peers, rg with
# --vimgrep (the column too) and ugrep with -u; the lines column counts them all.
compare "\\w+ in ${TEXT_MB} MB" /search /regex /optcase 1 /searchtext '\w+' /file "$TEXT" \
  -- "rg --vimgrep" rg -j"$THREADS" --vimgrep '\w+' "$TEXT" \
  -- "ugrep -H -n -u" ugrep -J"$THREADS" -H -n -u -P '\w+' "$TEXT"
# The same count as Tarvex4's own way to count: quick execute keeps the counts, no match records.
COUNTED=1 compare "\\w+ in ${TEXT_MB} MB, counted" /search /regex /optcase 1 /searchtext '\w+' /file "$TEXT" \
  -- "rg --count-matches" rg -j"$THREADS" --count-matches '\w+' "$TEXT" \
  -- "ugrep -c -u" ugrep -J"$THREADS" -c -u -P '\w+' "$TEXT"
compare "find *.h by name, tree" /find /masks '*.h' '' 0 "${tree[@]}" \
  -- "rg --files" rg -uu -j"$THREADS" --files -g '*.h' "$TREE" -- "find" find "$TREE" -type f -name '*.h'
compare "drivers/net .zip" /search /optarchives 1 /literal /optcase 1 /searchtext "$LIT" /file "$NET.zip" \
  -- "ugrep -z" ugrep -z -n -I -J"$THREADS" -F "$LIT" "$NET.zip"
compare "drivers/net .tar.gz" /search /optarchives 1 /literal /optcase 1 /searchtext "$LIT" /file "$NET.tar.gz" \
  -- "ugrep -z" ugrep -z -n -I -J"$THREADS" -F "$LIT" "$NET.tar.gz"
compare "${TEXT_MB} MB as UTF-16 LE" /search /literal /optcase 1 /searchtext "$BIGLIT" /file "$TEXT-utf16le" \
  -- "rg -E utf-16le" "${RG[@]}" -E utf-16le -F "$BIGLIT" "$TEXT-utf16le" \
  -- "ugrep --encoding" "${UG[@]}" --encoding=UTF-16LE -F "$BIGLIT" "$TEXT-utf16le"
compare "${TEXT_MB} MB as Latin-1" /search /literal /optcase 1 /searchtext "$BIGLIT" /file "$TEXT-latin1" \
  -- "rg -E latin1" "${RG[@]}" -E latin1 -F "$BIGLIT" "$TEXT-latin1" \
  -- "ugrep --encoding" "${UG[@]}" --encoding=LATIN1 -F "$BIGLIT" "$TEXT-latin1" \
  -- "grep" "${GR[@]}" -F "$BIGLIT" "$TEXT-latin1"
compare "replace preview, tree" /replace /literal /optcase 1 /searchtext "$LIT" /replacetext FOREVER /target same \
  "${tree[@]}" \
  -- "rg -r" "${RG[@]}" -F "$LIT" -r FOREVER "$TREE"

# Held-out text: a tree made at run time from this system's own folders (headers, package documentation, the
# Python library), which no change was tuned on. Links are followed when copying, so that every tool reads the same
# regular files (links that lead nowhere are left out), compressed files left out.
HELD=$WORK/held-out
if [[ "held-out literal" =~ $ONLY || "held-out 4 words -i" =~ $ONLY ]]; then
  mkdir -p "$HELD"
  for folder in /usr/include /usr/share/doc /usr/lib/python3; do
    [[ -d $folder ]] && cp -rL "$folder" "$HELD/$(basename "$(dirname "$folder")")-$(basename "$folder")" 2>/dev/null || true
  done
  # Compressed files (the packages' changelogs) are left out: Tarvex4 searches inside them, the peers do not.
  find "$HELD" -type f \( -name '*.gz' -o -name '*.bz2' -o -name '*.xz' -o -name '*.zip' \) -delete
  echo
  echo "Held-out tree: $HELD ($(find "$HELD" -type f | wc -l) files, $(du -sm "$HELD" | cut -f1) MB)"
  echo
fi
HLIT=deprecated
HALT='error|warning|deprecated|obsolete'
held=(/folderrecurse "$HELD")
compare "held-out literal" /search /literal /optcase 1 /searchtext "$HLIT" "${held[@]}" \
  -- "rg" "${RG[@]}" -F "$HLIT" "$HELD" -- "ugrep" "${UG[@]}" -F "$HLIT" "$HELD" -- "grep" "${GR[@]}" -F "$HLIT" "$HELD"
compare "held-out 4 words -i" /search /regex /optcase 0 /searchtext "$HALT" "${held[@]}" \
  -- "rg" "${RG[@]}" -i "$HALT" "$HELD" -- "ugrep" "${UG[@]}" -i -E "$HALT" "$HELD" \
  -- "grep" "${GR[@]}" -i -E "$HALT" "$HELD"

if [[ ${GENERATED:-0} == 1 ]]; then
  echo
  echo "Second corpus: the project's generated tree"
  FILES=${FILES:-20000} BIG_MB=${GENERATED_MB:-256} REPLACE_FILES=${REPLACE_FILES:-2000} \
    bash "$(dirname "$0")/tarvex4_compare.sh" "$T4"
fi
