#!/usr/bin/env bash
# End-to-end test of command lines handed to a running window (Qt's offscreen platform, HOME and XDG folders of
# its own): a later start with "reuse" hands its command line over while the window is idle and ends at once; the
# window runs it (its "save" file appears) and ignores its "quit"; relative paths name the later start's files,
# whatever the window's folder. During a run the window refuses, and the later start opens a window of its own.
# Hostile hand-overs change nothing: a text without its NUL, an unknown code, an oversize frame, and a whole
# command line from another user id (as root only: the peer is dropped to nobody).
# Usage: tarvex4_handover_test.sh path/to/Tarvex4 path/to/tvpeer
set -u
T4=${1:?usage: tarvex4_handover_test.sh Tarvex4 tvpeer}
PEER=${2:?usage: tarvex4_handover_test.sh Tarvex4 tvpeer}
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
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# sockets and start_window.
source "$(dirname "${BASH_SOURCE[0]}")/window_processes.sh"
# wait_for FILE: true once FILE exists (a window's run saved it).
wait_for() {
  for _ in $(seq 1200); do
    [[ -s $1 ]] && return 0
    sleep 0.05
  done
  return 1
}

mkdir -p "$WORK/files/sub" "$WORK/big"
printf 'one needle\n' >"$WORK/files/a.txt"
printf 'hay\n' >"$WORK/files/b.txt"
printf 'needle again\n' >"$WORK/files/sub/c.txt"
# A run that lasts seconds: a regular expression that backtracks on every line of a few million numbers.
for i in 1 2 3 4; do seq 1 2000000 >"$WORK/big/n$i.txt"; done
SLOW=(/preview /regex /searchtext '(\d+\s*)+x' /folder "$WORK/big")
NEEDLES=(/preview /literal /searchtext needle /folderrecurse "$WORK/files")

if start_window; then
  A=${WINDOWS[-1]}
  SOCK=$(compgen -G "$RT/main.*.sock")

  # ---- Idle: taken; the window runs it and saves; "quit" in a handed-over line is ignored.
  timeout 20 "$T4" /reuse "${NEEDLES[@]}" /save "$WORK/idle.txt" utf8 /quit >"$WORK/out" 2>&1
  status=$?
  [[ $status == 0 ]] || fail "the handed-over start ended with $status: $(cat "$WORK/out")"
  [[ $(sockets) == 1 ]] || fail "an idle window refused: $(sockets) windows listen"
  if wait_for "$WORK/idle.txt"; then
    grep -q 'files/a.txt:1:one needle' "$WORK/idle.txt" || fail "the window's save lacks a.txt: $(cat "$WORK/idle.txt")"
    grep -q 'files/sub/c.txt' "$WORK/idle.txt" || fail "the window's save lacks sub/c.txt"
  else
    fail "the window did not run the handed-over command line: $(cat "$WORK/window.out")"
  fi
  sleep 0.5 # nothing to wait for: the time in which a /quit wrongly taken would end the window
  kill -0 "$A" 2>/dev/null || fail "a handed-over /quit ended the window"

  # ---- A start in another folder: its relative paths name the files of its folder, not of the window's.
  (cd "$WORK/files/sub" && timeout 20 "$T4" /reuse /preview /literal /searchtext needle /folder . \
    /save ../../relative.txt utf8) >"$WORK/out" 2>&1 || fail "the relative hand-over failed: $(cat "$WORK/out")"
  if wait_for "$WORK/relative.txt"; then
    grep -q 'files/sub/c.txt:1:needle again' "$WORK/relative.txt" ||
      fail "the relative folder was not the sender's: $(cat "$WORK/relative.txt")"
    ! grep -q 'a.txt' "$WORK/relative.txt" || fail "the relative folder took in its parent"
  else
    fail "the window did not save to the sender's relative path: $(cat "$WORK/window.out")"
  fi

  # ---- Hostile hand-overs: each is refused or dropped, and nothing is opened or saved.
  out=$("$PEER" send "$SOCK" 1 'no NUL here')
  [[ $out == "answered 0 " ]] || fail "a text without NUL: $out"
  out=$("$PEER" send16 "$SOCK" 7 "Tarvex4 ${NEEDLES[*]} /save $WORK/code7.txt utf8")
  [[ $out == "answered 0 " ]] || fail "an unknown code: $out"
  out=$(timeout 20 "$PEER" manager "$SOCK" oversize)
  [[ $out == *closed* ]] || fail "an oversize frame was not dropped: $out"
  nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
    # The folders and the socket open to everybody, so that only the peer check stands in the way.
    chmod 711 "$WORK" "$XDG_RUNTIME_DIR" "$RT"
    chmod 777 "$SOCK"
    if ! nobody test -x "$PEER"; then
      echo "note: uid 65534 cannot run $PEER (a folder above it is private); the hand-over of another user id is not tried"
    elif ! nobody test -e "$SOCK"; then
      echo "note: uid 65534 cannot reach the socket (a folder above $WORK is private); the hand-over of another user id is not tried"
    else
      out=$(nobody "$PEER" raw16 "$SOCK" 1 "Tarvex4 ${NEEDLES[*]} /save $WORK/stranger.txt utf8" 2>&1)
      # The window drops the connection without an answer.
      [[ $out == closed ]] || fail "another user's hand-over: $out"
    fi
    chmod 700 "$XDG_RUNTIME_DIR" "$RT"
  else
    echo "note: not root, the hand-over of another user id is not tried"
  fi
  # The window still takes a good one; none of the hostile ones left a file behind.
  out=$("$PEER" send16 "$SOCK" 1 "Tarvex4 ${NEEDLES[*]} /save $WORK/after.txt utf8")
  [[ $out == "answered 1 " ]] || fail "a good hand-over after the hostile ones: $out"
  wait_for "$WORK/after.txt" || fail "the good hand-over was not run"
  for f in code7 stranger; do [[ ! -e "$WORK/$f.txt" ]] || fail "the $f hand-over was applied"; done

  # ---- During a run: refused, and the later start opens a window of its own (which runs its own line).
  timeout 20 "$T4" /reuse "${SLOW[@]}" /save "$WORK/slow.txt" utf8 >"$WORK/out" 2>&1 ||
    fail "the slow run was not handed over: $(cat "$WORK/out")"
  sleep 1 # the point: the next start comes while the slow run goes on (checked below, the case skipped if not)
  if [[ -e "$WORK/slow.txt" ]]; then
    echo "note: the slow run ended within a second; the refusal during a run is not tried"
  else
    start_window /reuse "${NEEDLES[@]}" /save "$WORK/second.txt" utf8
    B=${WINDOWS[-1]}
    [[ -e "$WORK/slow.txt" ]] && echo "note: the slow run ended meanwhile; the second window may have other reasons"
    [[ $(sockets) == 2 ]] || fail "a start during a run did not open a window of its own: $(sockets) listen"
    wait_for "$WORK/second.txt" || fail "the second window did not run its own command line"
    kill -TERM "$B"
  fi
  kill -TERM "$A"
  wait "$A" 2>/dev/null
fi

if ((failures)); then
  echo "--- window output"
  cat "$WORK/window.out"
  exit 1
fi
echo "PASS"
