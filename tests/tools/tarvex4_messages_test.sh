#!/usr/bin/env bash
# End-to-end test of what the windowless run tells and writes: every file that could not be searched or written
# named on standard error with its reason (status 2) and in the text save; errors of the run as a whole and the
# note that the results stopped keeping matches; the save file checked before anything runs; saves onto a pipe;
# file names that are not UTF-8 or hold a line break; contexts that hold line breaks; the encoding of a text
# save. Each case compares the exit status and standard error exactly.
# tvstore, given, shows that a stored document missing its last bytes is refused.
# Usage: tarvex4_messages_test.sh path/to/Tarvex4 [path/to/tvstore]
set -u
T4=${1:?usage: tarvex4_messages_test.sh Tarvex4 [tvstore]}
TVSTORE=${2:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
BOX="Tarvex Command Line Error: "
HINT="Look up \"catastrophic backtracking\" in Tarvex's help file to learn how to avoid this situation."

# run WANT_STATUS ARGS...: runs Tarvex4 (or $AS_USER's command in front of it), stderr into $WORK/err.
run() {
  local want=$1
  shift
  ${AS_USER:-} "$T4" "$@" >"$WORK/out" 2>"$WORK/err"
  local status=$?
  [[ $status == "$want" ]] || fail "Tarvex4 $*: status $status, want $want; stderr: $(cat "$WORK/err")"
}
# expect_err LINE...: standard error is exactly these lines.
expect_err() {
  local want
  want=$(printf '%s\n' "$@")
  [[ "$(cat "$WORK/err")" == "$want" ]] || fail "stderr: got [$(cat "$WORK/err")] want [$want]"
}
# expect_file FILE LINE...: FILE holds exactly these lines.
expect_file() {
  local file=$1
  shift
  printf '%s\n' "$@" >"$WORK/want"
  cmp -s "$file" "$WORK/want" || fail "$file: got [$(cat "$file")] want [$(cat "$WORK/want")]"
}

D="$WORK/files"
mkdir -p "$D"
printf 'alpha one\n' >"$D/a.txt"
printf 'alpha two\n' >"$D/b.txt"

# ---- A file that cannot be written: its path and reason on stderr and in the save, status 2 although
# another file was written.
mkdir -p "$WORK/out1/a.txt"  # a folder where the copy of a.txt should go
run 2 /silent /execute /replace /literal /searchtext alpha /replacetext omega /target "copy modified" \
  "single folder" "$WORK/out1" /noundo /folder "$D" /save "$WORK/w.txt" utf8
WHY="Unable to create target file \"$WORK/out1/a.txt\" Cannot create file $WORK/out1/a.txt. Is a directory"
expect_err "error: $D/a.txt: $WHY"
expect_file "$WORK/w.txt" "$D/a.txt: error: $WHY" "$D/b.txt:1:alpha two"
[[ "$(cat "$WORK/out1/b.txt")" == "omega two" ]] || fail "the writable file was not written"

# ---- A read-only target says why (permissions hold only for a user other than root).
if [[ $(id -u) == 0 ]]; then
  if command -v setpriv >/dev/null; then
    U="$WORK/user"
    mkdir -p "$U/d" "$U/home"
    cp "$T4" "$U/Tarvex4"
    # The program starts only with its two managers beside it.
    cp "$(dirname "$T4")/TarvexUndoManager4" "$(dirname "$T4")/TarvexConversionManager4" "$U/"
    printf 'alpha\n' >"$U/d/ro.txt"
    chmod 444 "$U/d/ro.txt"
    chown -R 65534:65534 "$U"
    chmod 755 "$WORK"
    HOME="$U/home" XDG_CONFIG_HOME="$U/home/c" XDG_RUNTIME_DIR="$U/home/r" TMPDIR="$U" \
      setpriv --reuid=65534 --regid=65534 --clear-groups "$U/Tarvex4" /silent /execute /replace /literal \
      /searchtext alpha /replacetext omega /target same /noundo /folder "$U/d" /save "$U/r.txt" utf8 \
      >"$WORK/out" 2>"$WORK/err"
    status=$?
    [[ $status == 2 ]] || fail "read-only target: status $status"
    RO="The file $U/d/ro.txt cannot be overwritten because it has its read-only attribute set."
    expect_err "error: $RO"
    expect_file "$U/r.txt" "$U/d/ro.txt: error: $RO"
    [[ "$(cat "$U/d/ro.txt")" == alpha ]] || fail "the read-only file was changed"
  else
    echo "skipped: the read-only target needs setpriv to run as another user than root"
  fi
else
  mkdir -p "$WORK/ro"
  printf 'alpha\n' >"$WORK/ro/ro.txt"
  chmod 444 "$WORK/ro/ro.txt"
  run 2 /silent /execute /replace /literal /searchtext alpha /replacetext omega /target same /noundo \
    /folder "$WORK/ro" /save "$WORK/ro.out" utf8
  expect_err "error: The file $WORK/ro/ro.txt cannot be overwritten because it has its read-only attribute set."
fi

# ---- A search given up as too complex is reported as such, on stderr and in the save.
mkdir -p "$WORK/long"
{
  head -c 100000 /dev/zero | tr '\0' a
  echo '!'
} >"$WORK/long/x.txt"
run 2 /silent /preview /regex /searchtext '(\w+\s?)+$' /folder "$WORK/long" /save "$WORK/c.txt" utf8
TOO="The regular expression you are searching with is too complex when applied to $WORK/long/x.txt  $HINT"
expect_err "error: $TOO"
expect_file "$WORK/c.txt" "error: $TOO"

# ---- Matches dropped by the memory limit are said to be, with the exact count. A text save sets the lines aside
# while the file is searched: it keeps every one, and no note is due.
mkdir -p "$WORK/many" "$XDG_CONFIG_HOME/Velmora/Tarvex 4"
awk 'BEGIN { for (i = 0; i < 40000; i++) printf "w%d w w w w\n", i }' >"$WORK/many/m.txt"
{
  printf '\xff\xfe'
  printf '[Prefs]\r\nResultsMemoryUsage=1\r\n' | iconv -f UTF-8 -t UTF-16LE
} >"$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"
run 0 /silent /preview /regex /searchtext '\w+' /context none /folder "$WORK/many" /save "$WORK/m.txt" utf8
[[ ! -s "$WORK/err" ]] || fail "text set aside: a note on stderr [$(cat "$WORK/err")]"
[[ $(wc -l <"$WORK/m.txt") == 200000 ]] || fail "text set aside: not every line kept: $(wc -l <"$WORK/m.txt")"
[[ $(tail -1 "$WORK/m.txt") == "$WORK/many/m.txt:w" ]] || fail "text set aside: the last line: $(tail -1 "$WORK/m.txt")"
run 0 /silent /preview /regex /searchtext '\w+' /context none /folder "$WORK/many" /save "$WORK/m.tvr"
MANY="^warning: The action produced more search matches than Tarvex can hold in memory at a time\.  All 200,000 search matches have been counted, but the results display only the first [0-9,]+ matches\.$"
grep -qE "$MANY" "$WORK/err" || fail "too many matches: stderr [$(cat "$WORK/err")]"
[[ $(wc -l <"$WORK/err") == 1 ]] || fail "too many matches: more than the note on stderr"
grep -q 'matchcount="200000"' "$WORK/m.tvr" || fail "too many matches: the stored count is not exact"
rm -rf "$XDG_CONFIG_HOME"

# ---- The save file is checked before anything runs: nothing is changed when it cannot be written.
cp -r "$D" "$WORK/keep"
for case in "$WORK/keep/a.txt|The file $WORK/keep/a.txt that you specified with /save is one of the files to be searched.  Save the results into a file that the run does not search." \
  "$WORK/missing/r.txt|The folder of the file $WORK/missing/r.txt that you specified with /save does not exist." \
  "$WORK/keep|The file $WORK/keep that you specified with /save is a folder."; do
  run 2 /silent /execute /replace /literal /searchtext alpha /replacetext omega /target same /noundo \
    /folder "$WORK/keep" /save "${case%%|*}" utf8
  expect_err "${BOX}${case#*|}"
  diff -r "$D" "$WORK/keep" >/dev/null || fail "save ${case%%|*}: files were changed"
done
# A link to a searched file is the searched file; a file the masks leave out may take the results.
ln -s "$WORK/keep/b.txt" "$WORK/link.txt"
run 2 /silent /preview /literal /searchtext alpha /folder "$WORK/keep" /save "$WORK/link.txt" utf8
cp "$D/a.txt" "$WORK/keep/r.log"
run 0 /silent /preview /literal /searchtext alpha /folder "$WORK/keep" /masks "*.txt" "" 0 /save "$WORK/keep/r.log" utf8
expect_file "$WORK/keep/r.log" "$WORK/keep/a.txt:1:alpha one" "$WORK/keep/b.txt:1:alpha two"

# ---- A save onto a pipe is written straight to it; an unknown encoding is an error.
"$T4" /silent /preview /literal /searchtext alpha /folder "$D" /save /dev/stdout utf8 2>"$WORK/err" | cat >"$WORK/piped"
[[ ${PIPESTATUS[0]} == 0 ]] || fail "save onto a pipe: $(cat "$WORK/err")"
expect_file "$WORK/piped" "$D/a.txt:1:alpha one" "$D/b.txt:1:alpha two"
run 2 /silent /preview /literal /searchtext alpha /folder "$D" /save "$WORK/e.txt" utf-99
expect_err "${BOX}utf-99 is not a valid encoding for the /save parameter"
[[ -e "$WORK/e.txt" ]] && fail "unknown encoding: the save was written"
# A save that fails at the end prints "error: " and the reason, never a class name.
ln -s "$WORK/loop.txt" "$WORK/loop.txt"
run 2 /silent /preview /literal /searchtext alpha /folder "$D" /save "$WORK/loop.txt" utf8
grep -q '^error: ' "$WORK/err" && ! grep -q 'EFCreateError\|^E[A-Z][a-zA-Z]*:' "$WORK/err" || fail "loop: $(cat "$WORK/err")"

# ---- Names that are not UTF-8 keep their bytes; a line break in a name or a context stays on its line.
N="$WORK/names"
mkdir -p "$N"
printf 'alpha\n' >"$N/caf"$'\xe9'".txt"
printf 'alpha\n' >"$N/two"$'\n'"lines.txt"
run 0 /silent /preview /literal /searchtext alpha /folder "$N" /save "$WORK/n.txt" utf8
{
  printf '%s\n' "$N/caf"$'\xe9'".txt:1:alpha"
  printf '%s\n' "$N/two"$'\xe2\x90\xa4'"lines.txt:1:alpha"
} >"$WORK/want"
cmp -s "$WORK/n.txt" "$WORK/want" || fail "names: $(od -c "$WORK/n.txt" | head -5)"
[[ -f "$(head -1 "$WORK/n.txt" | sed 's/:1:alpha$//')" ]] || fail "the saved name names no file"
mkdir -p "$WORK/rec"
printf 'head\r\nalpha\r\ntail\r\n' >"$WORK/rec/r.txt"
run 0 /silent /preview /regex /searchtext 'head\r\nalpha' /context none /folder "$WORK/rec" /save "$WORK/rec.txt" utf8
expect_file "$WORK/rec.txt" "$WORK/rec/r.txt:head"$'\xe2\x90\xa4'"alpha"

# ---- The default encoding of a text save is UTF-8 under a UTF-8 locale, the ANSI code page otherwise.
mkdir -p "$WORK/enc"
printf 'caf\xc3\xa9\n' >"$WORK/enc/e.txt"
LC_ALL=C.UTF-8 "$T4" /silent /preview /literal /searchtext caf /folder "$WORK/enc" /save "$WORK/u.txt" 2>/dev/null
expect_file "$WORK/u.txt" "$WORK/enc/e.txt:1:café"
LC_ALL=C "$T4" /silent /preview /literal /searchtext caf /folder "$WORK/enc" /save "$WORK/a.txt" 2>/dev/null
printf '%s:1:caf\xe9\n' "$WORK/enc/e.txt" >"$WORK/want"
cmp -s "$WORK/a.txt" "$WORK/want" || fail "default encoding in the C locale: $(od -c "$WORK/a.txt" | tail -3)"

# ---- A damaged archive is said to be damaged.
mkdir -p "$WORK/arc/src"
for i in 1 2 3 4; do head -c 30000 /dev/urandom | base64 >"$WORK/arc/src/f$i.txt"; done
tar -C "$WORK/arc/src" -czf "$WORK/arc/full.tar.gz" .
rm -rf "$WORK/arc/src"
# Cut in the middle of the compressed data: the archive opens, its data end early.
head -c 60000 "$WORK/arc/full.tar.gz" >"$WORK/arc/t.tar.gz" && rm "$WORK/arc/full.tar.gz"
run 2 /silent /preview /literal /searchtext needle /optarchives 1 /folderrecurse "$WORK/arc" /save "$WORK/arc.txt" utf8
grep -q "^error: .*$WORK/arc/t.tar.gz.*damaged or truncated" "$WORK/err" || fail "damaged archive: $(cat "$WORK/err")"

# ---- Names given to search that do not exist are named when nothing is left to search.
run 2 /silent /preview /literal /searchtext alpha /folder "$WORK/nothere" /save "$WORK/nothere.txt"
NOFILES="The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to search through."
expect_err "${BOX}${NOFILES}" "" "The folder $WORK/nothere does not exist."

# ---- A stored document missing its last bytes is refused; the whole one reads.
if [[ -n $TVSTORE ]]; then
  run 0 /silent /preview /literal /searchtext alpha /folder "$D" /save "$WORK/whole.tvr"
  "$TVSTORE" "$WORK/whole.tvr" >/dev/null 2>"$WORK/err" || fail "tvstore refuses a whole document: $(cat "$WORK/err")"
  size=$(wc -c <"$WORK/whole.tvr")
  for cut in 2 5 9; do
    head -c $((size - cut)) "$WORK/whole.tvr" >"$WORK/cut.tvr"
    "$TVSTORE" "$WORK/cut.tvr" >/dev/null 2>&1 && fail "tvstore read a document missing its last $cut bytes"
  done
fi

exit $((failures > 0))
