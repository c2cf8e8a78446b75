#!/bin/bash
# A replace in place raced by a second program that writes the same files while the run works: counts the other
# program's writes that the run loses (in neither the file nor its backup, and the file not named by the run).
#
# Each round makes a fresh tree of FILES small files, starts the replace (single .bak backups) and, at the same time,
# a second process that for a while picks files at random and renames a new file over one ("rename"), rewrites one
# in place ("rewrite") or appends to one ("append"), each with a unique token. A token is lost when it is in neither
# the file nor its backup and the run's output does not name the file. Also counted: rounds with status 0 despite a
# loss, and files the other program deleted that the run made again.
#
# Usage: bench/replace_race.sh [ROUNDS] [FILES] [TARVEX]   (defaults: 30, 300, build/bin/Tarvex4; run it through tvb)
set -u
ROUNDS=${1:-30}
FILES=${2:-300}
TARVEX=${3:-build/bin/Tarvex4}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/cfg" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

lost_total=0; lost_rounds=0; zero_rounds=0; recreated=0
declare -A kinds=([rename]=0 [rewrite]=0 [append]=0)
for round in $(seq 1 "$ROUNDS"); do
  T="$WORK/tree"
  rm -rf "$T" "$WORK/log"
  mkdir -p "$T"
  python3 - "$T" "$FILES" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
body = "".join("line %d old text, old words\n" % i for i in range(200))
for i in range(n):
    d = os.path.join(root, "d%d" % (i % 10))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "f%d.txt" % i), "w") as f:
        f.write(body)
    os.utime(os.path.join(d, "f%d.txt" % i), (1e9, 1e9))
PY
  # The other program: writes for as long as the run lasts, logging "kind path token" once each write is done.
  python3 - "$T" "$FILES" "$WORK/log" <<'PY' &
import os, random, sys, time
root, n, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
out = open(log, "w", buffering=1)
end = time.time() + 3
k = 0
while time.time() < end:
    i = random.randrange(n)
    p = os.path.join(root, "d%d" % (i % 10), "f%d.txt" % i)
    kind = random.choice(["rename", "rewrite", "append", "delete"] if k % 40 == 39 else ["rename", "rewrite", "append"])
    token = "TOKEN-%d-%d" % (os.getpid(), k)
    k += 1
    try:
        if kind == "rename":
            with open(p + ".x", "w") as f: f.write(token + "\n")
            os.rename(p + ".x", p)
        elif kind == "rewrite":
            with open(p, "r+") as f:
                f.seek(0); f.write(token + "\n")
        elif kind == "append":
            with open(p, "a") as f: f.write(token + "\n")
        else:
            os.unlink(p)
        out.write("%s %s %s\n" % (kind, p, token))
    except OSError:
        pass
    time.sleep(0.0005)
PY
  other=$!
  "$TARVEX" /silent /literal /searchtext old /replace /replacetext new /backup "single bak" /folderrecurse "$T" \
    >"$WORK/out" 2>&1
  status=$?
  wait "$other"
  read -r lost names_missing rec rename rewrite append < <(python3 - "$WORK/log" "$WORK/out" <<'PY'
import os, sys
log, out = sys.argv[1], open(sys.argv[2], errors="replace").read()
last = {}
writes = []
for line in open(log):
    kind, path, token = line.split()
    writes.append((kind, path, token))
    last[path] = kind
lost = missing = rec = 0
by = {"rename": 0, "rewrite": 0, "append": 0}
seen = set()
for kind, path, token in writes:
    if kind == "delete":
        continue
    # Only the last write to a file can be judged: a later write of the other program may itself overwrite it.
    later = [w for w in writes if w[1] == path]
    if later[-1][2] != token:
        continue
    text = ""
    for p in (path, path + ".bak"):
        try: text += open(p, errors="replace").read()
        except OSError: pass
    if token not in text:
        lost += 1
        by[kind] += 1
        if path not in out: missing += 1
for path, kind in last.items():
    if kind == "delete" and os.path.exists(path): rec += 1
print(lost, missing, rec, by["rename"], by["rewrite"], by["append"])
PY
)
  kinds[rename]=$((kinds[rename] + rename)); kinds[rewrite]=$((kinds[rewrite] + rewrite)); kinds[append]=$((kinds[append] + append))
  recreated=$((recreated + rec))
  if [ "$lost" -gt 0 ]; then
    lost_total=$((lost_total + lost)); lost_rounds=$((lost_rounds + 1))
    [ "$status" -eq 0 ] && zero_rounds=$((zero_rounds + 1))
  fi
  echo "round $round: status $status, lost $lost (not named $names_missing), deleted files made again $rec"
done
echo "rounds $ROUNDS: writes lost $lost_total in $lost_rounds rounds (rename ${kinds[rename]}, rewrite ${kinds[rewrite]}, append ${kinds[append]}), rounds with status 0 despite a loss $zero_rounds, deleted files made again $recreated"
