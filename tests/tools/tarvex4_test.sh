#!/usr/bin/env bash
# End-to-end test of the Tarvex4 program without windows: the command line's errors as the message boxes print
# them on standard error, the windowless checks, a search saved as text and as a results document, a replace
# with backups writing its own undo history, documents found through the converters (a protected Word file
# reported, or searched as binary data when the settings say so; a ".doc" that is plain text searched as text), and the hand-over to a running main window
# played by tvpeer (accepting, refusing, hanging, answering garbage), and what a windowless run leaves at its end.
# Every case compares the exit status.
# tvrun, given, runs the same document search with --documents.
# Usage: tarvex4_test.sh path/to/Tarvex4 path/to/tvpeer path/to/tests [path/to/tvrun]
set -u
T4=${1:?usage: tarvex4_test.sh Tarvex4 tvpeer tests}
PEER=${2:?usage: tarvex4_test.sh Tarvex4 tvpeer tests}
TESTS=${3:?usage: tarvex4_test.sh Tarvex4 tvpeer tests}
TVRUN=${4:-}
WORK=$(mktemp -d)
PEERS=()
cleanup() {
  for p in "${PEERS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
# The test runs in named steps. A FAIL says in which step, how long that step and the whole test had run; a
# failing run ends with every step's time, so that a slow run shows what it waited for.
START_US=${EPOCHREALTIME/[.,]/}
STEP="setup" STEP_US=$START_US
STEP_TIMES=()
# since MICROSECONDS: the seconds from then to now in REPLY ("S.SS").
since() {
  local d=$((${EPOCHREALTIME/[.,]/} - $1))
  printf -v REPLY '%d.%02d' $((d / 1000000)) $((d % 1000000 / 10000))
}
# step LABEL: the cases that follow belong to LABEL.
step() {
  since "$STEP_US"
  STEP_TIMES+=("$REPLY s  $STEP")
  STEP=$1 STEP_US=${EPOCHREALTIME/[.,]/}
}
fail() {
  since "$STEP_US"
  local in_step=$REPLY
  since "$START_US"
  echo "FAIL [$STEP; $in_step s into the step, $REPLY s into the test]: $*"
  failures=$((failures + 1))
}
BOX="Tarvex Command Line Error: "
# Without a display a start that would open the window says so and fails.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
NOWINDOWS="Tarvex4: no display to show the window on; add /silent to run an action without it."

# run WANT_STATUS ARGS...: runs Tarvex4, standard error into $WORK/err.
run() {
  local want=$1
  shift
  local at=${EPOCHREALTIME/[.,]/}
  "$T4" "$@" >"$WORK/out" 2>"$WORK/err"
  local status=$?
  since "$at"
  [[ $status == "$want" ]] || fail "Tarvex4 $*: status $status after $REPLY s, want $want; stderr: $(cat "$WORK/err")"
}
# expect_err TEXT: standard error is exactly TEXT (one line per argument).
expect_err() {
  local want
  want=$(printf '%s\n' "$@")
  [[ "$(cat "$WORK/err")" == "$want" ]] || fail "stderr: got [$(cat "$WORK/err")] want [$want]"
}

D="$WORK/files"
mkdir -p "$D/sub"
printf 'alpha one\nbeta\nalpha two alpha\n' >"$D/a.txt"
printf 'Alpha\n' >"$D/sub/b.txt"
printf 'nothing here\n' >"$D/sub/c.txt"

# ---- Without a display: the message and status 2; a command line error comes first.
step "no display"
run 2
expect_err "$NOWINDOWS"
run 2 tarvex:x
expect_err "${BOX}Invalid URL x" "$NOWINDOWS"
run 2 tarvex:forum/x/y  # no running window to take the address
expect_err "$NOWINDOWS"

# ---- Errors of the command line and checks of the windowless run, each alone.
step "command line errors"
run 2 /silent
expect_err "${BOX}You specified the /silent command line parameter, but you did not specify an action or sequence to be executed."
run 2 /SILENT /SearchText x /OptCase 2
expect_err "${BOX}\"2\" is not a valid option.  Specify 0 (zero) to turn the option off, or 1 (one) to turn it on"
run 2 /silent /searchtext x /target "copy modified"
expect_err "${BOX}Expected one more parameter with the target destination"
run 2 /silent /masks "*.txt" ""
expect_err "${BOX}Expected three parameters with mask options after /masks"
run 2 /silent /delimitsearch
expect_err "${BOX}Expected one more parameter with the delimiter"
run 2 /silent /contextextra lines 1 x
expect_err "${BOX}x is not a valid extra context type for the /contextextra parameter"
run 2 /silent /preview /searchtext alpha /folder "$D"
expect_err "${BOX}You specified the /preview and /silent parameters without the /save parameter.  This is not useful, as a preview has no effect besides gathering results.  Either remove the /silent parameter to display the results in Tarvex, or add the /save parameter to save the results into a file."
run 2 /silent /noundomanager /noundo /searchtext alpha /folder "$D"
expect_err "${BOX}When using /noundomanager you need to specify the full path to the .tvu file to save the undo history.  Use /noundo if you do not want to save the undo history at all."
run 2 /silent "$WORK/missing/h.tvu" /searchtext alpha /folder "$D"
expect_err "${BOX}The path $WORK/missing/h.tvu that you specified for the undo history file points to a folder that does not exist."
run 2 /silent /searchtext alpha
[[ "$(head -1 "$WORK/err")" == "${BOX}The command line paramaters do not specify which files should be grepped.  Either specify a .tvf file on the command line, or use the /folder, /folderrecurse, and /masks parameters to specify the files and folders to search through." ]] ||
  fail "no files: $(cat "$WORK/err")"
run 2 /silent /literal /delimitsearch , /searchtext "a,,b" /folder "$D"
expect_err "${BOX}The action you specified on the command line is invalid." "" "Incorrectly delimited search text" "" \
  "Each search term or regular expression must be at least one character long."

# ---- A search saved as text (in path order, numbered lines) and as a results document; status 0 and 1.
step "saved searches"
run 0 /silent /preview /search /literal /searchtext alpha /folderrecurse "$D" /save "$WORK/r.txt" utf8
printf '%s\n' "$D/a.txt:1:alpha one" "$D/a.txt:3:alpha two alpha" "$D/a.txt:3:alpha two alpha" "$D/sub/b.txt:1:Alpha" >"$WORK/want"
cmp -s "$WORK/r.txt" "$WORK/want" || fail "text save: $(cat "$WORK/r.txt")"
run 0 /silent /preview /literal /searchtext alpha /folderrecurse "$D" /save "$WORK/r.tvr"
grep -q "<filename>$D/a.txt</filename>" "$WORK/r.tvr" || fail "results document lacks a.txt"
run 1 /silent /preview /literal /searchtext omega /folderrecurse "$D" /save "$WORK/none.txt"
[[ -f "$WORK/none.txt" && ! -s "$WORK/none.txt" ]] || fail "no matches: the text file should be empty"

# ---- A replace with backups and its own undo history; "execute" without "save" runs as quick execution.
step "replace"
cp -r "$D" "$WORK/copy"
run 0 /silent /execute /replace /literal /searchtext alpha /replacetext omega /target same /backup "single bak" \
  "same folder" /noundomanager "$WORK/undo.tvu" /folderrecurse "$WORK/copy" /save "$WORK/rep.txt" utf8
[[ "$(cat "$WORK/copy/a.txt")" == $'omega one\nbeta\nomega two omega' ]] || fail "replace: $(cat "$WORK/copy/a.txt")"
cmp -s "$WORK/copy/a.txt.bak" "$D/a.txt" || fail "replace: no backup"
grep -q "$WORK/copy/a.txt" "$WORK/undo.tvu" || fail "replace: the undo history does not name the file"
run 0 /silent /execute /replace /literal /searchtext beta /replacetext gamma /target same /noundo /folder "$WORK/copy"
grep -q gamma "$WORK/copy/a.txt" || fail "execute without save did not run"

# ---- Documents through the converters.
step "documents"
DOCS="$WORK/docs"
mkdir -p "$DOCS"
cp "$TESTS"/convert/data/word/sample97.doc "$TESTS"/convert/data/word/sample97-password.doc \
  "$TESTS"/convert/data/oldformats/{letter.wpd,memo.wri,budget.wk1,budget.wq1} \
  "$TESTS"/converters/data/pdf/multiscript.pdf "$DOCS/"
printf 'Rent is plain text here\n' >"$DOCS/plain.doc"
# The protected document is a file that could not be searched: named with its reason, and status 2 as grep's.
run 2 /silent /preview /literal /delimitsearch , /searchtext "Dear,First paragraph,Rent,quick brown,Second" \
  /folder "$DOCS" /save "$WORK/docs.txt" utf8
expect_err "error: The file $DOCS/sample97-password.doc is password-protected.  Tarvex cannot read password-protected documents."
for line in "$DOCS/budget.wk1:4:2	Rent	1,250.50	" "$DOCS/budget.wq1:4:2	Rent	1,250.50	" \
  "$DOCS/letter.wpd:1:Dear ürsula," "$DOCS/memo.wri:2:Second" \
  "$DOCS/multiscript.pdf:2:The quick brown fox jumps over the lazy dog." \
  "$DOCS/sample97.doc:1:First paragraph of the sample." \
  "$DOCS/sample97-password.doc: error: The file $DOCS/sample97-password.doc is password-protected.  Tarvex cannot read password-protected documents."; do
  grep -qxF "$line" "$WORK/docs.txt" || fail "documents: missing [$line]"
done
# A ".doc" that is no Word file gives the converter nothing and is searched as the text it is.
grep -qxF "$DOCS/plain.doc:1:Rent is plain text here" "$WORK/docs.txt" || fail "plain-text .doc not searched as text"
if [[ -n $TVRUN ]]; then
  step "documents through tvrun"
  # The results document holds the action; tvrun lists each matched file with its count.
  run 2 /silent /preview /literal /delimitsearch , /searchtext "Dear,First paragraph,Rent,quick brown" \
    /folder "$DOCS" /save "$WORK/docs.tvr"
  "$TVRUN" --documents "$WORK/docs.tvr" "$DOCS" >"$WORK/tvrun.out" 2>"$WORK/tvrun.err"
  for line in "$DOCS/budget.wk1	1" "$DOCS/letter.wpd	1" "$DOCS/multiscript.pdf	1" "$DOCS/sample97.doc	1"; do
    grep -qxF "$line" "$WORK/tvrun.out" || fail "tvrun --documents: missing [$line] in $(cat "$WORK/tvrun.out")"
  done
  grep -q "sample97-password.doc: convertpassword" "$WORK/tvrun.err" || fail "tvrun: $(cat "$WORK/tvrun.err")"
fi
leftovers=$(find "$WORK" -name 'tvc*' | wc -l)
[[ $leftovers == 0 ]] || fail "$leftovers temporary converter files left"
# With "ConvertFailBinary" for Word the protected file is searched as binary data instead.
step "documents as binary data"
mkdir -p "$XDG_CONFIG_HOME/Velmora/Tarvex 4"
{
  printf '\xff\xfe'
  printf '[Prefs]\r\nConvertFailBinaryword=1\r\n' | iconv -f UTF-8 -t UTF-16LE
} >"$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"
run 0 /silent /preview /literal /searchtext Microsoft /optbinary 1 /folder "$DOCS" /save "$WORK/bin.txt" utf8
grep -q "^$DOCS/sample97-password.doc:" "$WORK/bin.txt" || fail "binary fallback: $(cat "$WORK/bin.txt")"
grep -q "error" "$WORK/bin.txt" && fail "binary fallback still reports an error"
rm -rf "$XDG_CONFIG_HOME"

# ---- Hand-over to a running main window, played by tvpeer on "main.N.sock" in the runtime folder.
RT="$XDG_RUNTIME_DIR/tarvex4"
mkdir -p "$RT" && chmod 700 "$RT"
# peer MODE ARGS...: a step of its own; starts tvpeer on a fresh socket and waits until it listens, or ends
# without (a failure at once). The bound is only a last resort against a peer that does neither: a starved
# machine may take seconds to schedule it.
peer() {
  local mode=$1
  shift
  step "hand-over to tvpeer $mode${*:+ $*}"
  rm -f "$RT"/main.*.sock
  "$PEER" "$mode" "$RT/main.1.sock" "$@" &
  local pid=$!
  PEERS+=($pid)
  local deadline=$((${EPOCHREALTIME/[.,]/} + 60000000))
  until [[ -S "$RT/main.1.sock" ]]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      fail "tvpeer $mode ended with status $? before it listened"
      return
    fi
    if ((${EPOCHREALTIME/[.,]/} > deadline)); then
      fail "tvpeer $mode did not listen on $RT/main.1.sock"
      return
    fi
    sleep 0.02
  done
}
stop_peers() {
  for p in "${PEERS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  PEERS=()
}
peer serve 1 1
run 0 /reuse "$D/a.txt"
expect_err
stop_peers
peer serve 1 0  # refuses: this process would open its own window
run 2 /reuse "$D/a.txt"
expect_err "$NOWINDOWS"
stop_peers
for mode in silent garbage; do  # hangs (the wait ends by its timeout) or answers no frame
  peer "$mode"
  run 2 /reuse
  expect_err "$NOWINDOWS"
  stop_peers
done
peer serve 1 1
run 2 "$D/a.txt"  # without /reuse nothing is handed over
stop_peers
peer serve 256 2  # the window has shown the address
run 0 tarvex:forum/topic/7
expect_err
stop_peers
peer serve 256 1 2  # the window can show it: offered, then asked to show it
run 0 tarvex:forum/topic/7
stop_peers
peer serve 256 0
run 2 tarvex:forum/topic/7
expect_err "$NOWINDOWS"
stop_peers

# ---- The end of a windowless run: the program leaves the process as soon as the run has saved and printed
# everything, without freeing its results, yet as at any exit its private temporary folder goes (a .gz file is
# decompressed there), the save is committed, standard output holds what went to it and the status is the run's.
step "windowless end"
mkdir -p "$WORK/gz" "$WORK/tmp"
printf 'needle in gz\n' | gzip >"$WORK/gz/g.gz"
# ended LABEL: no private temporary folder is left.
ended() {
  [[ -z "$(ls -A "$WORK/tmp")" ]] || fail "$1: left in the temporary folder: $(ls -A "$WORK/tmp")"
}
GZ=(/silent /preview /search /literal /file "$WORK/gz/g.gz")
TMPDIR="$WORK/tmp" run 0 "${GZ[@]}" /searchtext needle /save "$WORK/gz.txt" utf8
ended "gz searched"
[[ "$(cat "$WORK/gz.txt" 2>&1)" == "$WORK/gz/g.gz:1:needle in gz" ]] || fail "gz save: $(cat "$WORK/gz.txt" 2>&1)"
TMPDIR="$WORK/tmp" run 1 "${GZ[@]}" /searchtext absent /save "$WORK/gz-none.txt" utf8
ended "nothing found"
[[ -f "$WORK/gz-none.txt" && ! -s "$WORK/gz-none.txt" ]] || fail "an empty save is not committed"
TMPDIR="$WORK/tmp" run 0 "${GZ[@]}" /searchtext needle /save /dev/stdout utf8
ended "saved to standard output"
[[ "$(cat "$WORK/out")" == "$WORK/gz/g.gz:1:needle in gz" ]] || fail "standard output: $(cat "$WORK/out")"

step "end"
if ((failures)); then
  echo "Seconds per step:"
  printf '  %s\n' "${STEP_TIMES[@]}"
fi
exit $((failures > 0))
