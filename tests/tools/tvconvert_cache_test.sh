#!/usr/bin/env bash
# End-to-end test of the conversion cache: tvconvert --cache processes sharing one conversion manager. The first
# conversion fills a slot and the next process reads it back; a second process started on a file the first is
# still converting gets "busy" answers and then the cached text; a client killed while it converts leaves
# nothing that keeps others waiting; a manager killed with SIGKILL is replaced by a new one that starts from the
# last index written, and a slot handed out again never shows an older side file; many clients started at
# once, batch after batch, all get through. Each part has its own runtime, settings and cache folders.
# Usage: tvconvert_cache_test.sh path/to/tvconvert path/to/word/fixtures
set -u
TOOL=${1:?usage: tvconvert_cache_test.sh path/to/tvconvert fixtures}
DATA=${2:?usage: tvconvert_cache_test.sh path/to/tvconvert fixtures}
WORK=$(mktemp -d)
trap 'kill -9 $(jobs -p) 2>/dev/null; rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Fresh folders for one part of the test.
fresh() {
  local dir="$WORK/$1"
  mkdir -p "$dir/run" "$dir/docs"
  chmod 700 "$dir/run"
  export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
  DOCS="$dir/docs"
  CACHE="$dir/cache/Velmora/Tarvex 4/Conversion Cache"
  LOCK="$dir/run/tarvex4/TarvexConversionManager4.lock"
  for name in a b c e f; do cp "$DATA/sample97.doc" "$DOCS/$name.doc"; done
}
# The manager of this part: among the running managers, the one holding this part's lock file open.
manager_pid() {
  local p
  for p in $(pgrep -f TarvexConversionManager4); do
    if ls -l "/proc/$p/fd" 2>/dev/null | grep -qF -- "$LOCK"; then echo "$p"; return; fi
  done
}
# Waits until no manager holds the lock (it quits after its last client, writing its index first).
wait_manager_gone() {
  for _ in $(seq 100); do
    [[ ! -e $LOCK ]] && return
    flock -n "$LOCK" true && return
    sleep 0.1
  done
  fail "$1: the manager did not end"
}
# Waits until the client writing to the error file $1 has reported its stall (it then holds its file's slot).
wait_stalled() {
  for _ in $(seq 300); do
    grep -q "^stalling$" "$1" 2>/dev/null && return
    sleep 0.05
  done
  fail "$2: the client did not reach its stall"
}
same_text() { cmp -s <(tr -d '\r' <"$1") <(tr -d '\r' <"$DATA/sample97.txt"); }

# --- A conversion is cached and read back by the next process ---
fresh cached
"$TOOL" --cache "$DOCS/a.doc" >"$WORK/out1" 2>"$WORK/err1" || fail "first conversion: status $? $(cat "$WORK/err1")"
same_text "$WORK/out1" || fail "first conversion: text differs"
grep -q "busy 0 answer -4096" "$WORK/err1" || fail "first conversion: $(cat "$WORK/err1")"
wait_manager_gone "first conversion"
"$TOOL" --cache-index >"$WORK/index" || fail "index: status $?"
size=$(stat -c %s "$CACHE/00001/00001000.txt")
grep -qxF "convert 4096 1 $size $DOCS/a.doc" "$WORK/index" || fail "index: $(cat "$WORK/index")"
"$TOOL" --cache "$DOCS/a.doc" >"$WORK/out2" 2>"$WORK/err2" || fail "cached read: status $?"
same_text "$WORK/out2" || fail "cached read: text differs"
grep -q "busy 0 answer 4096" "$WORK/err2" || fail "cached read: $(cat "$WORK/err2")"
wait_manager_gone "cached read"
# The cached text deleted behind the manager's back: the file is converted again.
rm "$CACHE/00001/00001000.txt"
"$TOOL" --cache "$DOCS/a.doc" >"$WORK/out3" 2>"$WORK/err3" || fail "deleted text: status $?"
same_text "$WORK/out3" || fail "deleted text: text differs"
grep -q "answer -" "$WORK/err3" || fail "deleted text: not converted again: $(cat "$WORK/err3")"
wait_manager_gone "deleted text"

# --- Two processes on one file: the second waits for the first, then reads its text ---
fresh shared
"$TOOL" --cache --stall 3000 "$DOCS/b.doc" >"$WORK/first" 2>"$WORK/first.err" &
first=$!
wait_stalled "$WORK/first.err" "two processes"
"$TOOL" --cache "$DOCS/b.doc" >"$WORK/second" 2>"$WORK/second.err" || fail "second process: status $?"
wait "$first" || fail "first process: status $?"
same_text "$WORK/first" || fail "first process: text differs"
same_text "$WORK/second" || fail "second process: text differs"
grep -q "answer -4096" "$WORK/first.err" || fail "first process: $(cat "$WORK/first.err")"
grep -Eq "busy [1-9][0-9]* answer 4096" "$WORK/second.err" || fail "second process: $(cat "$WORK/second.err")"
wait_manager_gone "two processes"

# --- A client killed while it converts: the next one converts at once instead of waiting ---
fresh killed
"$TOOL" --cache --stall 60000 "$DOCS/c.doc" >/dev/null 2>"$WORK/victim.err" &
victim=$!
wait_stalled "$WORK/victim.err" "killed client"
# Another client keeps the manager running, so the dropped connection is what frees the file.
"$TOOL" --cache --stall 3000 "$DOCS/e.doc" >/dev/null 2>"$WORK/keeper.err" &
keeper=$!
wait_stalled "$WORK/keeper.err" "killed client: keeper"
{ kill -9 "$victim" && wait "$victim"; } 2>/dev/null
SECONDS=0
"$TOOL" --cache "$DOCS/c.doc" >"$WORK/after" 2>"$WORK/after.err" || fail "after the kill: status $?"
same_text "$WORK/after" || fail "after the kill: text differs"
grep -q "busy 0 answer -" "$WORK/after.err" || fail "after the kill: $(cat "$WORK/after.err")"
((SECONDS < 10)) || fail "after the kill: took ${SECONDS}s"
wait "$keeper"
wait_manager_gone "killed client"

# --- The manager killed, then a new one: the old index, and no stale side file read for a new item ---
fresh restart
"$TOOL" --cache "$DOCS/a.doc" >/dev/null 2>&1 || fail "restart: first conversion"
wait_manager_gone "restart"
# The orphan holds its slot until the manager is gone (a fixed stall raced the kill on a loaded machine: the
# conversion ended first and the manager kept its slot in the index).
"$TOOL" --cache --stall 60000 --release "$WORK/release" "$DOCS/e.doc" >"$WORK/orphan" 2>"$WORK/orphan.err" &
orphan=$!
wait_stalled "$WORK/orphan.err" "restart"
pid=$(manager_pid)
[[ -n $pid ]] || fail "restart: no manager running"
[[ -n $pid ]] && kill -9 "$pid"
touch "$WORK/release"
wait "$orphan" || fail "restart: the orphaned conversion failed: $(cat "$WORK/orphan.err")"
same_text "$WORK/orphan" || fail "restart: the orphaned conversion's text differs"
# A side file left in the orphan's slot would name another data format for the slot's next text.
printf '\001\000\000\000\000' >"$CACHE/00001/00001001.dat"
"$TOOL" --cache "$DOCS/f.doc" >/dev/null 2>"$WORK/f.err" || fail "restart: new item: $(cat "$WORK/f.err")"
grep -q "answer -4097" "$WORK/f.err" || fail "restart: new item: $(cat "$WORK/f.err")"
wait_manager_gone "restart: new item"
"$TOOL" --cache "$DOCS/f.doc" "$DOCS/a.doc" >"$WORK/both" 2>"$WORK/both.err" || fail "restart: cached reads"
grep -q "f.doc: busy 0 answer 4097" "$WORK/both.err" || fail "restart: f.doc: $(cat "$WORK/both.err")"
grep -q "a.doc: busy 0 answer 4096" "$WORK/both.err" || fail "restart: a.doc: $(cat "$WORK/both.err")"
cmp -s <(tr -d '\r' <"$WORK/both") <(tr -d '\r' <"$DATA/sample97.txt"; tr -d '\r' <"$DATA/sample97.txt") ||
  fail "restart: cached texts differ"
wait_manager_gone "restart: cached reads"

# --- SIGTERM: the manager writes its index before it ends; a conversion still under way is not in it ---
fresh term
"$TOOL" --cache --stall 60000 --release "$WORK/release.term" "$DOCS/c.doc" >/dev/null 2>"$WORK/holder.err" &
holder=$!
wait_stalled "$WORK/holder.err" "term"
"$TOOL" --cache "$DOCS/e.doc" >/dev/null 2>&1 || fail "term: conversion"
pid=$(manager_pid)
[[ -n $pid ]] && kill -TERM "$pid"
wait_manager_gone "term: after SIGTERM"
"$TOOL" --cache-index >"$WORK/term.index" 2>&1 || fail "term: no index written: $(cat "$WORK/term.index")"
grep -q "^convert 4097 1 [0-9]* $DOCS/e.doc\$" "$WORK/term.index" || fail "term: e.doc: $(cat "$WORK/term.index")"
grep -q " $DOCS/c.doc\$" "$WORK/term.index" && fail "term: the abandoned conversion is listed"
touch "$WORK/release.term"
wait "$holder" 2>/dev/null

# --- Many clients at once, batch after batch: every one gets through ---
# A manager quits when its last client leaves, and with it go the connections of clients that had not
# registered yet; the clients of the next batch also meet the last batch's manager on its way out. Each of
# them must end up with a manager all the same.
fresh crowd
for n in $(seq 8); do cp "$DATA/sample97.doc" "$DOCS/crowd$n.doc"; done
for round in $(seq 6); do
  pids=()
  for n in $(seq 8); do
    "$TOOL" --cache "$DOCS/crowd$n.doc" >"$WORK/crowd$n" 2>"$WORK/crowd$n.err" &
    pids+=($!)
  done
  for n in $(seq 8); do
    wait "${pids[$((n - 1))]}" || fail "crowd round $round client $n: $(cat "$WORK/crowd$n.err")"
    same_text "$WORK/crowd$n" || fail "crowd round $round client $n: text differs"
  done
done
# A manager started for a client that found another one meanwhile waits for a first client of its own (half a
# minute) before it ends by itself; it is told to end now.
for _ in $(seq 30); do
  flock -n "$LOCK" true && break
  sleep 0.1
done
for _ in $(seq 5); do
  pid=$(manager_pid)
  [[ -z $pid ]] && break
  kill -TERM "$pid" 2>/dev/null
  sleep 0.2
done
wait_manager_gone "crowd"

# --- No index yet ---
fresh empty
"$TOOL" --cache-index >/dev/null 2>"$WORK/noindex.err"
[[ $? == 2 ]] || fail "no index: status"
exit $((failures > 0))
