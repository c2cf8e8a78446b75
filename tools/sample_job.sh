#!/usr/bin/env bash
# The windowless sample job on a fresh copy of samples/ under build/run/ (./run.sh builds the program first): a
# search saved as results.tvr and results.txt, then a replace with backups that writes its own undo history
# (/noundomanager), and prints the saved text, the changes against the backups and each exit status (0 matches,
# 1 none, 2 an error). Usage: tools/sample_job.sh [path/to/Tarvex4]
set -euo pipefail
cd "$(dirname "$0")/.."
T4=${1:-"$PWD/build/bin/Tarvex4"}
[ -x "$T4" ] || { echo "sample_job: $T4 is not built; run ./run.sh first" >&2; exit 2; }

RUN="$PWD/build/run/$(date +%Y%m%d-%H%M%S)-$$"
mkdir -p "$RUN"
cp -r samples "$RUN/samples"
# The sample actions are no files to search.
rm -rf "$RUN/samples/actions"
# Settings, caches and the runtime folder of this run stay inside it.
export XDG_CONFIG_HOME="$RUN/config" XDG_CACHE_HOME="$RUN/cache" XDG_RUNTIME_DIR="$RUN/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status() { echo "exit status: $1"; }
# A file's text as UTF-8 for the terminal: gz unpacked, UTF-16 and Windows-1252 texts converted.
show() {
  case "$1" in
    *.gz|*.gz.bak) gzip -dc "$1" ;;
    *)
      if [ "$(head -c2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ]; then
        iconv -f UTF-16 -t UTF-8 "$1"
      elif iconv -f UTF-8 -t UTF-8 "$1" >/dev/null 2>&1; then
        cat "$1"
      else
        iconv -f CP1252 -t UTF-8 "$1"
      fi
      ;;
  esac
}

echo "== Search for \"colour\" in $RUN/samples (archives and compressed files included)"
set +e
"$T4" /silent /preview /search /literal /searchtext colour /optarchives 1 /folderrecurse "$RUN/samples" \
  /save "$RUN/results.tvr"
status $?
"$T4" /silent /preview /search /literal /searchtext colour /optarchives 1 /folderrecurse "$RUN/samples" \
  /save "$RUN/results.txt" utf8
status $?
set -e
echo "-- $RUN/results.txt"
sed "s|$RUN/samples/||" "$RUN/results.txt"

echo
echo "== Replace \"colour\" by \"color\" in the letter case of each match, with a backup of each file beside it and"
echo "   the undo history in undo.tvu"
set +e
"$T4" /silent /execute /replace /literal /searchtext colour /replacetext color /optadaptive 1 /target same \
  /backup "single bak" "same folder" /noundomanager "$RUN/undo.tvu" /folderrecurse "$RUN/samples" \
  /save "$RUN/replaced.txt" utf8
status $?
set -e
echo "-- changes against the backups"
find "$RUN/samples" -name '*.bak' | sort | while read -r bak; do
  file=${bak%.bak}
  diff -u --label "${bak#"$RUN"/samples/}" --label "${file#"$RUN"/samples/}" <(show "$bak") <(show "$file") || true
done
echo
echo "The results, backups and undo history are in $RUN"
