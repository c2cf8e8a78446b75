#!/usr/bin/env bash
# End-to-end test of the main program's start and end with its window (on Qt's offscreen platform, in HOME and
# XDG folders of its own): a missing manager program is reported and the start fails; "/uninstall" empties the
# settings folder of its files and links (a link's target and a subfolder survive, status 1; a portable copy's own
# folder is never touched) or, while a window answers, refuses (status 0) and deletes nothing; a windowless run still runs beside a window; a second start
# with "/reuse" hands its command line to the idle window and ends; SIGTERM ends a window cleanly and removes its
# socket; a folder on the window's command line that does not exist is named; on an X server (Xvfb) the window's
# title names the program once. Every case compares the exit status.
# Usage: tarvex4_start_test.sh path/to/Tarvex4
set -u
T4=${1:?usage: tarvex4_start_test.sh Tarvex4}
BIN=$(dirname "$T4")
WORK=$(mktemp -d)
WINDOWS=()
cleanup() {
  for p in "${WINDOWS[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
RT="$XDG_RUNTIME_DIR/tarvex4"
SETTINGS="$XDG_CONFIG_HOME/Velmora/Tarvex 4"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run WANT_STATUS PROGRAM ARGS...: standard error into $WORK/err.
run() {
  local want=$1 prog=$2
  shift 2
  "$prog" "$@" >"$WORK/out" 2>"$WORK/err"
  local status=$?
  [[ $status == "$want" ]] || fail "$prog $*: status $status, want $want; stderr: $(cat "$WORK/err")"
}
# sockets and start_window.
source "$(dirname "${BASH_SOURCE[0]}")/window_processes.sh"
# stop_window PID WANT_STATUS: SIGTERM, then the status it ended with.
stop_window() {
  kill -TERM "$1"
  wait "$1"
  local status=$?
  [[ $status == "$2" ]] || fail "window $1 ended with status $status after SIGTERM, want $2: $(cat "$WORK/window.out")"
}

# ---- A manager program missing beside the program: the message, then a failing status before any window.
REINSTALL="Please reinstall Tarvex from the original setup package that you can download at "
for missing in TarvexUndoManager4 TarvexConversionManager4; do
  lone="$WORK/lone-$missing"
  mkdir -p "$lone"
  for prog in Tarvex4 TarvexUndoManager4 TarvexConversionManager4; do
    [[ $prog == "$missing" ]] && continue
    ln "$BIN/$prog" "$lone/$prog" 2>/dev/null || cp "$BIN/$prog" "$lone/$prog"
  done
  run 2 "$lone/Tarvex4"
  grep -qF "Cannot find $missing: The file $missing is missing.  This file is an essential part of Tarvex." "$WORK/err" ||
    fail "missing $missing: $(cat "$WORK/err")"
  grep -qF "$REINSTALL" "$WORK/err" || fail "missing $missing: no reinstall text"
  run 2 "$lone/Tarvex4" /silent /searchtext x /folder "$WORK"  # the windowless run checks too
  [[ -z "$(compgen -G "$RT/main.*.sock")" ]] || fail "a window listens although a manager is missing"
done

# ---- "/uninstall" without a window: files and links go; the link's target and the subfolder stay.
make_settings() {
  rm -rf "$SETTINGS" "$WORK/outside"
  mkdir -p "$SETTINGS/sub" "$WORK/outside/folder"
  echo ini >"$SETTINGS/Tarvex4.ini"
  echo bars >"$SETTINGS/Bars.ini"
  echo kept >"$SETTINGS/sub/Bars3.ini"
  echo target >"$WORK/outside/target.txt"
  echo inner >"$WORK/outside/folder/inner.txt"
  ln -s "$WORK/outside/target.txt" "$SETTINGS/link.ini"
  ln -s "$WORK/outside/folder" "$SETTINGS/folderlink"
}
make_settings
run 1 "$T4" /uninstall
[[ "$(ls -A "$SETTINGS")" == "sub" ]] || fail "uninstall left: $(ls -A "$SETTINGS")"
[[ -f "$SETTINGS/sub/Bars3.ini" ]] || fail "uninstall entered the subfolder"
[[ "$(cat "$WORK/outside/target.txt")" == target ]] || fail "uninstall removed a link's target"
[[ -f "$WORK/outside/folder/inner.txt" ]] || fail "uninstall followed a link to a folder"
[[ ! -s "$WORK/err" ]] || fail "uninstall said: $(cat "$WORK/err")"

# ---- A portable copy (the marker beside it): "/uninstall" empties the user's settings folder only, never the
# program's own folder, where the portable settings lie.
portable="$WORK/portable"
mkdir -p "$portable"
for prog in Tarvex4 TarvexUndoManager4 TarvexConversionManager4; do
  ln "$BIN/$prog" "$portable/$prog" 2>/dev/null || cp "$BIN/$prog" "$portable/$prog"
done
touch "$portable/RemovableDrive.sys"
echo portable >"$portable/Tarvex4.ini"
make_settings
run 1 "$portable/Tarvex4" /uninstall
[[ "$(ls -A "$SETTINGS")" == "sub" ]] || fail "portable uninstall left: $(ls -A "$SETTINGS")"
for f in Tarvex4 TarvexUndoManager4 RemovableDrive.sys Tarvex4.ini; do
  [[ -e "$portable/$f" ]] || fail "portable uninstall deleted $f beside the program"
done

# ---- With a window running: "/uninstall" refuses and deletes nothing; a windowless run still runs by itself.
make_settings
if start_window; then
  A=${WINDOWS[-1]}
  run 0 "$T4" /UNINSTALL
  grep -qF "Uninstall Tarvex: Tarvex cannot be uninstalled while it is still running." "$WORK/err" ||
    fail "uninstall refusal: $(cat "$WORK/err")"
  [[ -f "$SETTINGS/Tarvex4.ini" && -L "$SETTINGS/link.ini" ]] || fail "a refused uninstall deleted files"

  mkdir -p "$WORK/files" && echo "alpha" >"$WORK/files/a.txt"
  run 0 "$T4" /silent /preview /literal /searchtext alpha /folder "$WORK/files" /save "$WORK/r.txt" utf8
  [[ "$(cat "$WORK/r.txt")" == "$WORK/files/a.txt:1:alpha" ]] || fail "silent beside a window: $(cat "$WORK/r.txt")"

  # ---- A second start with "/reuse": the idle window takes its command line, so the second start ends at once
  # and no second window opens (tarvex4_handover_test.sh tries the rest of the hand-over).
  run 0 timeout 20 "$T4" /reuse "$WORK/files/a.txt"
  [[ $(sockets) == 1 ]] || fail "a start handed over to an idle window opened its own: $(sockets) listen"

  # ---- SIGTERM: the window ends cleanly, its socket goes with it, and it saved its state on the way out.
  rm -f "$SETTINGS/Tarvex4.ini"
  stop_window "$A" 0
  [[ $(sockets) == 0 ]] || fail "a socket is left after SIGTERM: $(ls "$RT")"
  # The settings file is UTF-16 with a byte order mark.
  iconv -f UTF-16 -t UTF-8 "$SETTINGS/Tarvex4.ini" 2>/dev/null | grep -q '^\[MainForm\]' ||
    fail "SIGTERM ended the window without saving its state"
fi

# ---- A folder named on the window's command line that does not exist is named in the command line error (on
# the offscreen platform the box goes to standard error), and the run does not start.
: >"$WORK/missing.err"
"$T4" /preview /literal /searchtext alpha /folderrecurse "$WORK/no such folder" /quit 2>"$WORK/missing.err" &
missing_pid=$!
WINDOWS+=($missing_pid)
for _ in $(seq 600); do
  grep -q "does not exist\|No files" "$WORK/missing.err" && break
  kill -0 $missing_pid 2>/dev/null || break
  sleep 0.05
done
grep -qF "Tarvex Command Line Error: The folder $WORK/no such folder does not exist." "$WORK/missing.err" ||
  fail "a missing folder on the window's command line: $(cat "$WORK/missing.err")"
kill -TERM $missing_pid 2>/dev/null
wait $missing_pid 2>/dev/null

# ---- On an X server the window's title names the program once: nothing is appended to "Tarvex - [file]".
if command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null; then
  printf '<?xml version="1.0" encoding="UTF-8"?><tvr:tarvex xmlns:tvr="urn:x" version="4.2"><actionfile><action actiontype="search" searchtype="literal"><searchtext>x</searchtext></action></actionfile></tvr:tarvex>\n' >"$WORK/titled.tva"
  title=$(env -u QT_QPA_PLATFORM xvfb-run -a bash -c '
    "$0" "$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 600); do
      t=$(xwininfo -root -tree 2>/dev/null | grep -o "\"Tarvex - [^\"]*titled.tva[^\"]*\"" | head -1)
      [[ -n $t ]] && break
      sleep 0.05
    done
    kill -TERM $pid
    wait $pid
    echo "$t"' "$T4" "$WORK/titled.tva")
  [[ $title == '"Tarvex - [titled.tva]'*']"' ]] || fail "the window's title on X: [$title]"
else
  echo "skipped: the title on an X server (xvfb-run or xwininfo is not installed)"
fi

exit $((failures > 0))
