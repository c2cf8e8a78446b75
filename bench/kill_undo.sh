#!/usr/bin/env bash
# A windowless run over 2,000 files with ".bak" backups and its own undo history, killed with SIGKILL at random
# moments. After each kill, tvundo (which folds the killed run's journal into the history and removes the run's
# temporary files) undoes everything: every file must hold its original text again, no backup may remain and no
# temporary file may be left. Prints one line per round and the totals.
# The kind of run: "same" replaces in place; "single" collects every match into one existing file, written at
# the end of the run; "archive" replaces in place inside 40 zip files (their members compared after the undo).
# Usage: kill_undo.sh path/to/Tarvex4 path/to/tvundo [rounds] [files] [same|single|archive]
set -u
usage="usage: kill_undo.sh Tarvex4 tvundo [rounds] [files] [same|single|archive]"
T4=${1:?$usage}
TVUNDO=${2:?$usage}
ROUNDS=${3:-30}
FILES=${4:-2000}
MODE=${5:-same}
case $MODE in same | single | archive) ;; *) echo "$usage" >&2 && exit 2 ;; esac
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

P="$WORK/pristine"
python3 - "$P" "$FILES" "$MODE" <<'PY'
import os, sys, zipfile
root, files, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
text = lambda i: ("file %d: an old word, then old again\n" % i) * (1 + i % 50)
os.makedirs(os.path.join(root, "src"))
for i in range(files):
    if mode == "archive":
        with zipfile.ZipFile(os.path.join(root, "src", "d%02d.zip" % (i % 40)), "a") as z:
            z.writestr("m/f%d.txt" % i, text(i))
        continue
    d = os.path.join(root, "src", "d%02d" % (i % 40))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%d.txt" % i), "w") as f:
        f.write(text(i))
if mode == "single":
    os.makedirs(os.path.join(root, "out"))
    with open(os.path.join(root, "out", "all.txt"), "w") as f:
        f.write("what the single target held before\n")
PY

# The run over folder $1 (its copy of the pristine tree) with history $2.
run() {
  local what=(/replace /literal /searchtext old /replacetext new /target same)
  [[ $MODE == single ]] && what=(/collect /literal /searchtext old /target single "single folder" "$1/out/all.txt")
  [[ $MODE == archive ]] && what+=(/optarchives 1)
  # exec: started in the background, the program itself is the process that is killed, not a shell around it.
  exec "$T4" /silent /execute "${what[@]}" /backup "single bak" "same folder" /noundomanager "$2" \
    /folderrecurse "$1/src"
}
# Files (or archive members) of folder $1 that hold the new text.
changed_in() {
  case $MODE in
  same) grep -rl --include='*.txt' 'new word' "$1" | wc -l ;;
  single) cmp -s "$P/out/all.txt" "$1/out/all.txt" && echo 0 || echo 1 ;;
  archive) python3 - "$1" <<'PY' ;;
import glob, sys, zipfile
n = 0
for a in glob.glob(sys.argv[1] + "/src/*.zip"):
    with zipfile.ZipFile(a) as z:
        n += sum(b"new word" in z.read(m) for m in z.namelist())
print(n)
PY
  esac
}
# True when folder $1 holds what the pristine tree holds (archives by their members' names and contents).
same_as_pristine() {
  if [[ $MODE != archive ]]; then
    diff -r "$P" "$1"
    return
  fi
  python3 - "$P" "$1" <<'PY'
import os, sys, zipfile
def tree(root):
    out = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            key = os.path.relpath(p, root)
            if n.endswith(".zip"):
                with zipfile.ZipFile(p) as z:
                    out[key] = {m: z.read(m) for m in z.namelist()}
            else:
                out[key] = open(p, "rb").read()
    return out
a, b = tree(sys.argv[1]), tree(sys.argv[2])
if a != b:
    print("differ:", sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))[:10])
    sys.exit(1)
PY
}

# The length of a whole run, to spread the kills over it.
cp -a "$P" "$WORK/t"
start=$(date +%s%N)
(run "$WORK/t" "$WORK/t.tvu" >/dev/null 2>&1)
full=$((($(date +%s%N) - start) / 1000000))
rm -rf "$WORK/t" "$WORK/t.tvu"
echo "a whole run takes ${full} ms"

bad=0 changed_total=0 journal_only=0
for round in $(seq 1 "$ROUNDS"); do
  F="$WORK/f" H="$WORK/undo.tvu"
  rm -rf "$F" "$H" "$H".journal.*
  cp -a "$P" "$F"
  delay=$((RANDOM % (full > 0 ? full : 1)))
  run "$F" "$H" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  changed=$(changed_in "$F")
  changed_total=$((changed_total + changed))
  status=ok
  # What tvundo has to work from: the history the run finished, or only the journal of the killed run.
  from=none
  compgen -G "$H.journal.*" >/dev/null && from=journal
  [[ -e "$H" ]] && from=history
  [[ $from == journal ]] && journal_only=$((journal_only + 1))
  if [[ $from != none ]]; then
    ids=$("$TVUNDO" --direct status "$H" | awk '/^[0-9]/ {print $1}')
    for id in $ids; do "$TVUNDO" --direct undo "$H" "$id" >/dev/null || status="undo-failed"; done
  fi
  left=$(find "$F" -name '*.Tarvex~Temp~*' -o -name '.*.tvx-*' | wc -l)
  baks=$(find "$F" -name '*.bak' | wc -l)
  if ! same_as_pristine "$F" >"$WORK/diff.$round" 2>&1; then
    status="files-differ"
  elif ((left > 0)); then
    status="temporaries-left"
  elif ((baks > 0)); then
    status="backups-left"
  fi
  [[ $status == ok ]] || bad=$((bad + 1))
  echo "round $round: killed after ${delay} ms, $changed files changed, undone from the $from, $left temporaries left: $status"
done
echo "$MODE rounds: $ROUNDS, failed: $bad, files changed before the kills: $changed_total," \
  "rounds undone from the journal alone: $journal_only"
((bad == 0))
