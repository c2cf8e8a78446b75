#!/usr/bin/env bash
# A window session leaves the settings of later windowless runs as they were: on a fresh settings folder a
# windowless search of a copy of the samples is saved, the window is started (offscreen), waits until it listens
# and is closed (it saves its state and the settings file on the way out), and the same search is saved again. The
# two saves must be equal byte for byte; the first must hold a zip member and lines of a gzip file, so that the run
# really searched archives. The settings file the window wrote must keep the archive and conversion
# masks and the search core's defaults (no empty mask list, no zero thread count, context limit or memory budget).
# A second window session over that file changes no key of section "Prefs".
# Usage: tarvex4_settings_session_test.sh path/to/Tarvex4 path/to/samples
set -u
T4=${1:?usage: tarvex4_settings_session_test.sh Tarvex4 samples}
SAMPLES=${2:?usage: tarvex4_settings_session_test.sh Tarvex4 samples}
WORK=$(mktemp -d)
WINDOW=
cleanup() {
  [[ -n $WINDOW ]] && kill -KILL "$WINDOW" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
INI="$XDG_CONFIG_HOME/Velmora/Tarvex 4/Tarvex4.ini"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[[ -f "$(dirname "$T4")/libtarvex4window.so" ]] || { echo "SKIP: no window module beside $T4"; exit 0; }

cp -r "$SAMPLES" "$WORK/COPY_OF_SAMPLES"
cd "$WORK" || exit 1

# search OUT: the windowless search of the issue, saved to OUT.
search() {
  "$T4" /silent /preview /literal /searchtext colour /folderrecurse COPY_OF_SAMPLES /save "$1" utf8 \
    >/dev/null 2>"$WORK/err.$1"
  local status=$?
  [[ $status == 0 ]] || fail "the search into $1 ended with status $status: $(cat "$WORK/err.$1")"
}

# session NAME: the window started, waited for until it listens, then closed the way a closed window ends.
session() {
  "$T4" >"$WORK/window.$1" 2>&1 &
  WINDOW=$!
  for _ in $(seq 600); do
    compgen -G "$XDG_RUNTIME_DIR/tarvex4/main.*.sock" >/dev/null && break
    kill -0 "$WINDOW" 2>/dev/null || break
    sleep 0.05
  done
  if ! compgen -G "$XDG_RUNTIME_DIR/tarvex4/main.*.sock" >/dev/null; then
    fail "$1: the window did not listen: $(cat "$WORK/window.$1")"
    return
  fi
  kill -TERM "$WINDOW"
  wait "$WINDOW"
  local status=$?
  WINDOW=
  [[ $status == 0 ]] || fail "$1: the window ended with status $status"
  [[ -f $INI ]] || fail "$1: the window wrote no settings file"
}

# prefs: the keys of section "Prefs" of the settings file, one "key=value" a line (the file is UTF-16).
prefs() {
  python3 - "$INI" <<'PY'
import sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
section = None
for line in text.splitlines():
    if line.startswith("["):
        section = line.strip()
    elif section == "[Prefs]" and "=" in line:
        print(line)
PY
}

search r1.txt
grep -q '\.zip::' r1.txt || fail "the first search found no zip member: $(cat r1.txt)"
grep -q '\.gz:' r1.txt || fail "the first search found nothing in a gzip file: $(cat r1.txt)"

session first
search r2.txt
cmp -s r1.txt r2.txt || fail "the search after a window session differs ($(wc -l <r1.txt) lines before, \
$(wc -l <r2.txt) after): $(diff r1.txt r2.txt | head -20)"

if [[ -f $INI ]]; then
  prefs >"$WORK/prefs.first"
  while IFS= read -r line; do
    case $line in
      ArchiveMasks*= | ConvertMasks*=)
        # The format without a word of its own (none) is never written; every other default list is non-empty.
        fail "the window wrote an empty list: $line" ;;
      GrepThreadsMin=0 | ContextLimit=0 | ResultsMemoryUsage=0)
        fail "the window wrote a zero the search core never defaults to: $line" ;;
    esac
  done <"$WORK/prefs.first"
  grep -q '^ArchiveMaskszip=\*\.zip' "$WORK/prefs.first" || fail "no zip masks written: $(grep ArchiveMasks "$WORK/prefs.first")"

  session second
  prefs >"$WORK/prefs.second"
  cmp -s "$WORK/prefs.first" "$WORK/prefs.second" ||
    fail "a second window session changed the preferences: $(diff "$WORK/prefs.first" "$WORK/prefs.second" | head)"
fi

[[ $failures == 0 ]] && echo "OK" || echo "$failures failure(s)"
exit $((failures > 0))
