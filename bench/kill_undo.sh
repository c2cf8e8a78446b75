#!/usr/bin/env bash
# A windowless replace over 2,000 files with ".bak" backups and its own undo history, killed with SIGKILL at
# random moments. After each kill, tvundo (which folds the killed run's journal into the history and removes the
# run's temporary files) undoes everything: every file must hold its original text again, no backup may remain
# and no temporary file may be left. Prints one line per round and the totals.
# Usage: kill_undo.sh path/to/Tarvex4 path/to/tvundo [rounds] [files]
set -u
T4=${1:?usage: kill_undo.sh Tarvex4 tvundo [rounds] [files]}
TVUNDO=${2:?usage: kill_undo.sh Tarvex4 tvundo [rounds] [files]}
ROUNDS=${3:-30}
FILES=${4:-2000}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

P="$WORK/pristine"
python3 - "$P" "$FILES" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    d = os.path.join(root, "d%02d" % (i % 40))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%d.txt" % i), "w") as f:
        f.write(("file %d: an old word, then old again\n" % i) * (1 + i % 50))
PY

# The length of a whole run, to spread the kills over it.
cp -a "$P" "$WORK/t"
start=$(date +%s%N)
"$T4" /silent /execute /replace /literal /searchtext old /replacetext new /target same /backup "single bak" \
  "same folder" /noundomanager "$WORK/t.tvu" /folderrecurse "$WORK/t" >/dev/null 2>&1
full=$((($(date +%s%N) - start) / 1000000))
rm -rf "$WORK/t" "$WORK/t.tvu"
echo "a whole run takes ${full} ms"

bad=0 changed_total=0
for round in $(seq 1 "$ROUNDS"); do
  F="$WORK/f" H="$WORK/undo.tvu"
  rm -rf "$F" "$H" "$H".journal.*
  cp -a "$P" "$F"
  delay=$((RANDOM % (full > 0 ? full : 1)))
  "$T4" /silent /execute /replace /literal /searchtext old /replacetext new /target same /backup "single bak" \
    "same folder" /noundomanager "$H" /folderrecurse "$F" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  changed=$(grep -rl --include='*.txt' 'new word' "$F" | wc -l)
  changed_total=$((changed_total + changed))
  status=ok
  if [[ -e "$H" ]] || compgen -G "$H.journal.*" >/dev/null; then
    ids=$("$TVUNDO" --direct status "$H" | awk '/^[0-9]/ {print $1}')
    for id in $ids; do "$TVUNDO" --direct undo "$H" "$id" >/dev/null || status="undo-failed"; done
  fi
  left=$(find "$F" -name '*.Tarvex~Temp~*' -o -name '.*.tvx-*' | wc -l)
  baks=$(find "$F" -name '*.bak' | wc -l)
  if ! diff -r "$P" "$F" >"$WORK/diff.$round" 2>&1; then
    status="files-differ"
  elif ((left > 0)); then
    status="temporaries-left"
  elif ((baks > 0)); then
    status="backups-left"
  fi
  [[ $status == ok ]] || bad=$((bad + 1))
  echo "round $round: killed after ${delay} ms, $changed files changed, $left temporaries left: $status"
done
echo "rounds: $ROUNDS, failed: $bad, files changed before the kills: $changed_total"
((bad == 0))
