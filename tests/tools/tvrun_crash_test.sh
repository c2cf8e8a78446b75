#!/usr/bin/env bash
# A replace with backups killed with SIGKILL at random moments, a few dozen times: afterwards every file holds
# either its old or its new text (never a mixture, never a cut), every file with the new text has a backup, and
# every backup holds the complete old text. Temporary files left beside the targets by a killed run are allowed.
# Usage: tvrun_crash_test.sh path/to/tvrun [rounds]
set -u
TVRUN=${1:?usage: tvrun_crash_test.sh path/to/tvrun [rounds]}
ROUNDS=${2:-24}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The pristine tree: files of a few kilobytes up to about forty, each with its own old and new text.
P="$WORK/pristine"
FILES=90
python3 - "$P" "$FILES" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.join(root, "sub"))
for i in range(1, files + 1):
    line = "file %d holds old words and more old words, line after line\n" % i
    with open(os.path.join(root, "sub" if i % 3 == 0 else "", "f%d.txt" % i), "w") as f:
        f.write(line * ((i % 10 + 1) * 40))
PY

# check DATA ROUND [DATA ROUND]...: in each DATA folder every file old or new, the new ones backed up, every
# backup complete; prints the failures, then one line per folder with the number of files rewritten. One process
# checks every round.
check() {
  python3 - "$P" "$@" <<'PY'
import os, sys
pristine, pairs = sys.argv[1], sys.argv[2:]
counts = []
for data, round_ in zip(pairs[0::2], pairs[1::2]):
    rewritten = 0
    for folder, _, names in os.walk(pristine):
        for name in names:
            rel = os.path.relpath(os.path.join(folder, name), pristine)
            old = open(os.path.join(pristine, rel), "rb").read()
            new = old.replace(b"old", b"new")
            got = open(os.path.join(data, rel), "rb").read()
            backup = os.path.join(data, rel + ".bak")
            saved = open(backup, "rb").read() if os.path.exists(backup) else None
            if got == new:
                rewritten += 1
                if saved != old:
                    print("FAIL: round %s: %s is new but its backup is not the old text" % (round_, rel))
            elif got != old:
                print("FAIL: round %s: %s is neither old nor new" % (round_, rel))
            elif saved is not None and saved != old:
                print("FAIL: round %s: the backup of the old %s is incomplete" % (round_, rel))
    counts.append(rewritten)
for c in counts:
    print(c)
PY
}

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
printf '%s<actionfile><action actiontype="replace" searchtype="literal" targettype="same" backuptype="single bak"><searchtext>old</searchtext><replacetext>new</replacetext></action></actionfile>%s\n' \
  "$H" "$E" >"$WORK/r.tva"

# How long a whole run takes here: the kills fall anywhere inside it.
D="$WORK/data0"
cp -a "$P" "$D"
start=$(date +%s%N)
"$TVRUN" --execute --threads 2 "$WORK/r.tva" "$D" >/dev/null 2>&1 || fail "the uninterrupted run failed"
span=$((($(date +%s%N) - start) / 1000)) # microseconds
((span < 1000)) && span=1000
out=$(check "$D" 0)
[[ "$out" == "$FILES" ]] || fail "the uninterrupted run did not rewrite every file: $out"

rounds=()
for round in $(seq 1 "$ROUNDS"); do
  D="$WORK/data$round"
  cp -a "$P" "$D"
  delay=$(((RANDOM * 32768 + RANDOM) % span))
  "$TVRUN" --execute --threads 2 "$WORK/r.tva" "$D" >/dev/null 2>&1 &
  pid=$!
  # The point: the kill lands at a random moment of the run.
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rounds+=("$D" "$round (after $delay us)")
done
out=$(check "${rounds[@]}")
if [[ "$out" == *FAIL* ]]; then
  echo "$out" | grep FAIL
  failures=$((failures + $(echo "$out" | grep -c FAIL)))
fi
midway=0
while read -r rewritten; do
  ((rewritten > 0 && rewritten < FILES)) && midway=$((midway + 1))
done < <(echo "$out" | grep -v FAIL)
echo "$ROUNDS rounds within a run of $span us; $midway killed with some files rewritten and some not"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
