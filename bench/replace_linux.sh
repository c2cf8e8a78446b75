#!/usr/bin/env bash
# Replace over the whole Linux 6.1 source tree, a fresh copy for each run, in one go: Tarvex4 with ".bak" backups
# and its undo history (the per-file journal included), Tarvex4 without backups or undo, sd and sed -i. Prints
# the seconds of each and the ratios of Tarvex4 to the peers (the goal: at most 1). BASE (another Tarvex4) runs
# the same two rows; THREADS (default 2) sets Tarvex4's workers.
# Usage: replace_linux.sh path/to/Tarvex4 [search] [replacement]
# The tree comes from /work/corpus/linux-source-6.1, else from the Debian package linux-source-6.1, extracted into
# a cache folder outside the repository ($XDG_CACHE_HOME/tarvex-bench).
set -eu
T4=${1:?usage: replace_linux.sh Tarvex4 [search] [replacement]}
FIND=${2:-EXPORT_SYMBOL_GPL}
BY=${3:-EXPORT_SYMBOL_GPL_}
CORPUS=/work/corpus/linux-source-6.1
if [[ ! -d $CORPUS ]]; then
  CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/tarvex-bench
  CORPUS=$CACHE/linux-source-6.1
  if [[ ! -d $CORPUS ]]; then
    mkdir -p "$CACHE"
    [[ -f /usr/src/linux-source-6.1.tar.xz ]] || apt-get install -y linux-source-6.1 >/dev/null
    tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$CACHE"
  fi
fi
command -v sd >/dev/null || echo "sd is not installed (apt-get install sd): its run is left out"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/replace-linux.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Velmora/Tarvex 4" && chmod 700 "$XDG_RUNTIME_DIR"
printf '[Prefs]\nGrepThreadsMin=%s\n' "${THREADS:-2}" >"$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"

fresh() { rm -rf "$WORK/tree" && cp -a "$CORPUS" "$WORK/tree" && sync; }
# timed NAME COMMAND...: runs the command over a fresh copy, prints and remembers the seconds.
declare -A SECONDS_OF
timed() {
  local name=$1
  shift
  fresh
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  SECONDS_OF[$name]=$(echo "$end - $start" | bc)
  printf '%-28s %8.2f s\n' "$name" "${SECONDS_OF[$name]}"
}

echo "replacing \"$FIND\" by \"$BY\" in $(find "$CORPUS" -type f | wc -l) files ($(nproc) cores, load" \
  "$(cut -d' ' -f1-3 /proc/loadavg), Tarvex4 with ${THREADS:-2} workers)"
# ours LABEL PROGRAM: both runs of one Tarvex4 (BASE, when given, runs the same rows for comparison).
ours() {
  timed "$1 .bak + undo" "$2" /silent /execute /replace /literal /optcase 1 /searchtext "$FIND" \
    /replacetext "$BY" /target same /backup "single bak" "same folder" /noundomanager "$WORK/undo.tvu" \
    /folderrecurse "$WORK/tree"
  echo "  backups made: $(find "$WORK/tree" -name '*.bak' | wc -l)"
  rm -f "$WORK/undo.tvu"
  timed "$1 no backups, no undo" "$2" /silent /execute /replace /literal /optcase 1 /searchtext "$FIND" \
    /replacetext "$BY" /target same /noundo /folderrecurse "$WORK/tree"
}
ours Tarvex4 "$T4"
[[ -z ${BASE:-} ]] || ours "Tarvex4 (BASE)" "$BASE"
if command -v sd >/dev/null; then
  # sd over the files that hold the text, as one would run it (rg -l finds them), and over every file.
  if command -v rg >/dev/null; then
    timed "rg -l | xargs sd" sh -c "rg -l -0 -uu -F '$FIND' '$WORK/tree' | xargs -0 sd -s '$FIND' '$BY'"
  fi
  timed "sd" sh -c "find '$WORK/tree' -type f -print0 | xargs -0 sd -s '$FIND' '$BY'"
fi
timed "sed -i" sh -c "find '$WORK/tree' -type f -print0 | xargs -0 sed -i 's/$FIND/$BY/g'"
ratio() {  # A B: A's seconds over B's
  [[ -n ${SECONDS_OF[$1]:-} && -n ${SECONDS_OF[$2]:-} ]] || return 0
  printf 'ratio %s / %s: %.2f\n' "$1" "$2" "$(echo "${SECONDS_OF[$1]} / ${SECONDS_OF[$2]}" | bc -l)"
}
for peer in "rg -l | xargs sd" sd "sed -i"; do
  ratio "Tarvex4 .bak + undo" "$peer"
  ratio "Tarvex4 no backups, no undo" "$peer"
done
[[ -z ${BASE:-} ]] || ratio "Tarvex4 .bak + undo" "Tarvex4 (BASE) .bak + undo"
[[ -z ${BASE:-} ]] || ratio "Tarvex4 no backups, no undo" "Tarvex4 (BASE) no backups, no undo"
