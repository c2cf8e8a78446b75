#!/usr/bin/env bash
# The main program's window lives in a module beside it, loaded only when a window is shown.
# - A windowless run loads no window library and no Qt at all (the loader's own list of every library it maps,
#   dlopen included) and still finds what it should.
# - A window start (offscreen) loads the module from the program's folder and listens like before.
# - A copy of the program without its module: the windowless run works; a window start says which module it could
#   not load (in the program's own folder, whatever LD_LIBRARY_PATH says) and fails.
# - One definition: no function or variable the program exports is defined again in the module.
# Usage: tarvex4_window_module_test.sh path/to/Tarvex4
set -u
T4=${1:?usage: tarvex4_window_module_test.sh Tarvex4}
BIN=$(cd "$(dirname "$T4")" && pwd)
MODULE="$BIN/libtarvex4window.so"
WORK=$(mktemp -d)
WINDOW=
cleanup() {
  [[ -n $WINDOW ]] && kill -KILL "$WINDOW" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$WORK/files" && chmod 700 "$XDG_RUNTIME_DIR"
echo alpha >"$WORK/files/a.txt"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[[ -f $MODULE ]] || { echo "FAIL: no module at $MODULE (build the target tarvex4window)"; exit 1; }
WINDOW_LIBS='libQt6(Gui|Widgets|PrintSupport|DBus)\.so|libtarvex4window\.so'

# silent PROGRAM: a windowless search; its saved line is checked, the loader's file list kept in $WORK/loaded.
silent() {
  rm -f "$WORK/r.txt"
  LD_DEBUG=files LD_DEBUG_OUTPUT="$WORK/ld" "$1" /silent /preview /literal /searchtext alpha /folder "$WORK/files" \
    /save "$WORK/r.txt" utf8 >/dev/null 2>"$WORK/err"
  local status=$?
  cat "$WORK"/ld.* >"$WORK/loaded" 2>/dev/null
  rm -f "$WORK"/ld.*
  [[ $status == 0 ]] || fail "$1 /silent: status $status: $(cat "$WORK/err")"
  [[ "$(cat "$WORK/r.txt" 2>/dev/null)" == "$WORK/files/a.txt:1:alpha" ]] || fail "$1 /silent found: $(cat "$WORK/r.txt")"
}

# ---- The windowless run maps no window library, nor any other library of Qt.
silent "$T4"
grep -q 'file=libstdc++' "$WORK/loaded" || fail "the loader's list was not read: $(head -c 300 "$WORK/loaded")"
if grep -Eq "file=($WINDOW_LIBS|libQt6)" "$WORK/loaded"; then
  fail "a windowless run loaded: $(grep -Eo "file=[^ ]*($WINDOW_LIBS|libQt6[^ ]*)" "$WORK/loaded" | sort -u | tr '\n' ' ')"
fi
ldd "$T4" | grep -Eq "$WINDOW_LIBS|libQt6" && fail "the program links Qt libraries: $(ldd "$T4" | grep -E "$WINDOW_LIBS|libQt6")"

# ---- A window start loads the module from the program's folder and listens.
LD_DEBUG=files LD_DEBUG_OUTPUT="$WORK/wld" "$T4" >"$WORK/window.out" 2>&1 &
WINDOW=$!
for _ in $(seq 600); do
  compgen -G "$XDG_RUNTIME_DIR/tarvex4/main.*.sock" >/dev/null && break
  kill -0 "$WINDOW" 2>/dev/null || break
  sleep 0.05
done
if compgen -G "$XDG_RUNTIME_DIR/tarvex4/main.*.sock" >/dev/null; then
  grep -hq "file=$MODULE " "$WORK"/wld.* || fail "the window did not load $MODULE"
  grep -hq 'file=libQt6Widgets' "$WORK"/wld.* || fail "the window did not load Qt Widgets"
  kill -TERM "$WINDOW"
  wait "$WINDOW"
  status=$?
  [[ $status == 0 ]] || fail "the window ended with status $status after SIGTERM"
else
  fail "the window did not listen: $(cat "$WORK/window.out")"
fi
WINDOW=

# ---- Without the module: the windowless run still works; a window start names the module and fails, even with a
# library of that name on LD_LIBRARY_PATH.
lone="$WORK/lone"
mkdir -p "$lone" "$WORK/elsewhere"
for prog in Tarvex4 TarvexUndoManager4 TarvexConversionManager4; do
  ln "$BIN/$prog" "$lone/$prog" 2>/dev/null || cp "$BIN/$prog" "$lone/$prog"
done
silent "$lone/Tarvex4"
cp "$MODULE" "$WORK/elsewhere/"
LD_LIBRARY_PATH="$WORK/elsewhere" "$lone/Tarvex4" >"$WORK/out" 2>"$WORK/err"
status=$?
[[ $status == 2 ]] || fail "a window start without the module: status $status, want 2"
grep -qF "cannot load the window's module $lone/libtarvex4window.so" "$WORK/err" ||
  fail "a window start without the module said: $(cat "$WORK/err")"

# ---- One definition: the module defines no strong function or variable the program exports.
nm -D --defined-only "$T4" | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$WORK/program.syms"
nm -D --defined-only "$MODULE" | awk '$2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$WORK/module.syms"
twice=$(comm -12 "$WORK/program.syms" "$WORK/module.syms" | grep -Ev '^(_edata|_end|__bss_start)$')
[[ -z $twice ]] || fail "defined in the program and the module: $(echo "$twice" | head -5 | tr '\n' ' ')"
grep -q . "$WORK/program.syms" || fail "the program exports nothing"

exit $((failures > 0))
