#!/usr/bin/env bash
# Replace over the whole Linux 6.1 source tree, a fresh copy for each run, in one go: Tarvex4 with ".bak" backups
# and its undo history (the per-file journal included), Tarvex4 without backups or undo, sd and sed -i. Prints
# the seconds of each and the ratio of Tarvex4 with backups and undo to sd (the goal: at most 1).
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
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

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

echo "replacing \"$FIND\" by \"$BY\" in $(find "$CORPUS" -type f | wc -l) files"
timed "Tarvex4 .bak + undo" "$T4" /silent /execute /replace /literal /optcase 1 /searchtext "$FIND" \
  /replacetext "$BY" /target same /backup "single bak" "same folder" /noundomanager "$WORK/undo.tvu" \
  /folderrecurse "$WORK/tree"
echo "  backups made: $(find "$WORK/tree" -name '*.bak' | wc -l)"
timed "Tarvex4 no backups, no undo" "$T4" /silent /execute /replace /literal /optcase 1 /searchtext "$FIND" \
  /replacetext "$BY" /target same /noundo /folderrecurse "$WORK/tree"
if command -v sd >/dev/null; then
  timed "sd" sh -c "find '$WORK/tree' -type f -print0 | xargs -0 sd -s '$FIND' '$BY'"
fi
timed "sed -i" sh -c "find '$WORK/tree' -type f -print0 | xargs -0 sed -i 's/$FIND/$BY/g'"
if [[ -n ${SECONDS_OF[sd]:-} ]]; then
  printf 'ratio Tarvex4 .bak + undo / sd: %.2f\n' "$(echo "${SECONDS_OF["Tarvex4 .bak + undo"]} / ${SECONDS_OF[sd]}" | bc -l)"
fi
