#!/usr/bin/env bash
# Replace speed with backups, side by side with `sed -i`, and the memory a replace of one large file takes.
#
# 1. A tree of FILES small files (about 2 KB each, every one with matches): `tvrun --execute --undo` with a replace
#    action (target "same", backup "single bak", undo history written) and WORKERS workers, then the same tree
#    afresh with `find | xargs sed -i.bak` (one sed over many files, backups beside them). Files per second.
# 2. One file of BIG_MB megabytes replaced over two passes in quick execute mode (matches counted, not stored;
#    the second term works on the first one's output): seconds and the peak resident memory of tvrun, which
#    streams the passes through temporary files.
# Prints a Markdown table.
#
# Usage: bench/replace_compare.sh [FILES] [BIG_MB] [TVRUN]   (defaults: 10000, 200, build/bin/tvrun)
# WORKERS (default 2) sets tvrun's workers; WORK (default a temporary folder) holds the generated files.
set -euo pipefail

FILES=${1:-10000}
BIG_MB=${2:-200}
TVRUN=${3:-build/bin/tvrun}
WORKERS=${WORKERS:-2}
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
trap 'rm -rf "$WORK"' EXIT
[[ -x $TVRUN ]] || {
  echo "no tvrun at $TVRUN (build it first)" >&2
  exit 2
}

python3 - "$WORK/pristine" "$FILES" <<'EOF'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
text = "".join("line %d with old words, an older word and more old text to replace\n" % n for n in range(30))
for i in range(files):
    folder = os.path.join(root, "d%02d" % (i % 50), "e%d" % (i % 7))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%d.txt" % i), "w") as f:
        f.write("file %d\n" % i + text)
EOF

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same" backuptype="single bak"><searchtext>old</searchtext><replacetext>new</replacetext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/r.tva"
printf '%s<actionfile><action actiontype="replace" searchtype="literal list" concurrent="0" targettype="same"><searchtext>old</searchtext><replacetext>newer</replacetext><searchtext>newer</searchtext><replacetext>fresh</replacetext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/r2.tva"

seconds() { python3 -c "import sys; print('%.2f' % ((int(sys.argv[2]) - int(sys.argv[1])) / 1e9))" "$@"; }

D="$WORK/tree"
cp -a "$WORK/pristine" "$D"
sync
t0=$(date +%s%N)
"$TVRUN" --execute --threads "$WORKERS" --undo "$WORK/undo.xml" "$WORK/r.tva" "$D" >/dev/null
t1=$(date +%s%N)
ours=$(seconds "$t0" "$t1")
written=$(find "$D" -name '*.bak' | wc -l)
records=$(grep -c '<file ' "$WORK/undo.xml" || true)

rm -rf "$D"
cp -a "$WORK/pristine" "$D"
sync
t0=$(date +%s%N)
find "$D" -name '*.txt' -print0 | xargs -0 sed -i.bak 's/old/new/g'
t1=$(date +%s%N)
theirs=$(seconds "$t0" "$t1")
rm -rf "$D"

mkdir -p "$WORK/big"
BIG="$WORK/big/big.txt"
python3 - "$BIG" "$BIG_MB" <<'EOF'
import sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
chunk = ("".join("line %d: old words between other words, nothing older than this\n" % n for n in range(20000))).encode()
with open(path, "wb") as f:
    written = 0
    while written < size:
        part = chunk[: size - written]
        f.write(part)
        written += len(part)
EOF
read -r bigSeconds bigRss < <(python3 - "$TVRUN" "$WORK/r2.tva" "$WORK/big" <<'EOF'
import resource, subprocess, sys, time
t = time.time()
subprocess.run([sys.argv[1], "--quick", "--threads", "1", sys.argv[2], sys.argv[3]], check=True,
               stdout=subprocess.DEVNULL)
print("%.2f %d" % (time.time() - t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024))
EOF
)
grep -q 'fresh' "$BIG" && ! grep -q 'newer' "$BIG" || echo "warning: the large file was not replaced over two passes" >&2

echo "| run | files | seconds | files/s |"
echo "|---|---|---|---|"
echo "| tvrun, $WORKERS workers, backups + undo ($written backups, $records undo records) | $FILES | $ours | $(python3 -c "print(round($FILES / max($ours, 0.01)))") |"
echo "| find + xargs sed -i.bak | $FILES | $theirs | $(python3 -c "print(round($FILES / max($theirs, 0.01)))") |"
echo
echo "One $BIG_MB MB file, two passes one after another: $bigSeconds s, peak memory $bigRss MB."
