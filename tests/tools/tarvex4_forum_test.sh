#!/usr/bin/env bash
# End-to-end test of the forum panel in the main program (Qt's offscreen platform, HOME and XDG folders of its
# own): a later start with a "tarvex:" forum link hands it to the running window and ends (one window still
# listens); a "tarvex:" address that is no forum link is refused by the window, so that start opens a window of
# its own; SIGTERM ends the window with the forum copy written and the forum settings saved.
# Usage: tarvex4_forum_test.sh path/to/Tarvex4
set -u
T4=${1:?usage: tarvex4_forum_test.sh Tarvex4}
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
STORE="$XDG_CACHE_HOME/Velmora/Tarvex 4/Forum.store"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# sockets and start_window.
source "$(dirname "${BASH_SOURCE[0]}")/window_processes.sh"
stop_window() {
  kill -TERM "$1"
  wait "$1"
  local status=$?
  [[ $status == "$2" ]] || fail "window $1 ended with status $status after SIGTERM, want $2: $(cat "$WORK/window.out")"
}

if start_window; then
  A=${WINDOWS[-1]}
  [[ ! -e "$STORE" ]] || fail "the forum copy exists before any window ended"

  # ---- A forum link goes to the running window; the start that brought it ends at once.
  timeout 20 "$T4" "tarvex:forum/view/1/10" >"$WORK/out" 2>&1
  status=$?
  [[ $status == 0 ]] || fail "the forum link's start ended with $status: $(cat "$WORK/out")"
  [[ $(sockets) == 1 ]] || fail "a forum link opened another window: $(sockets) listen"

  # ---- An address that is no forum link is refused: that start opens its own window.
  if start_window "tarvex:forum/nothing"; then
    B=${WINDOWS[-1]}
    [[ $(sockets) == 2 ]] || fail "two windows should listen, $(sockets) do"
    stop_window "$B" 0
  fi

  # ---- SIGTERM: the forum panel closes with the window and writes its copy; the settings keep its section.
  rm -f "$SETTINGS/Tarvex4.ini" "$STORE"
  stop_window "$A" 0
  [[ -s "$STORE" ]] || fail "SIGTERM ended the window without writing the forum copy"
  iconv -f UTF-16 -t UTF-8 "$SETTINGS/Tarvex4.ini" 2>/dev/null | grep -q '^\[Forum\]' ||
    fail "SIGTERM ended the window without saving the forum settings"
fi

exit $((failures > 0))
