#!/usr/bin/env bash
# End-to-end test of the windowless run and the conversion cache: a search through a Word document converts it
# through the conversion manager while the cache is on (the manager's index then lists the document), and
# converts it in the run's own process with /nocache (no manager is started, nothing is cached). Both find the
# same line.
# Usage: silent_cache_test.sh path/to/Tarvex4 path/to/tvconvert path/to/word/fixtures
set -u
PROG=${1:?usage: silent_cache_test.sh Tarvex4 tvconvert fixtures}
TOOL=${2:?usage: silent_cache_test.sh Tarvex4 tvconvert fixtures}
DATA=${3:?usage: silent_cache_test.sh Tarvex4 tvconvert fixtures}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$WORK/docs"
cp "$DATA/sample97.doc" "$WORK/docs/a.doc"
WANT="$WORK/docs/a.doc:2:Second paragraph: café costs 5 €."

fresh() {
  local dir="$WORK/$1"
  mkdir -p "$dir/run"
  chmod 700 "$dir/run"
  export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
  LOCK="$dir/run/tarvex4/TarvexConversionManager4.lock"
}
search() {
  "$PROG" /silent "$@" /preview /search /literal /searchtext "Second paragraph" /folderrecurse "$WORK/docs" \
    /save "$WORK/found.txt" utf8 2>"$WORK/err" || fail "$*: status $? $(cat "$WORK/err")"
  [[ "$(cat "$WORK/found.txt")" == "$WANT" ]] || fail "$*: found $(cat "$WORK/found.txt")"
}

fresh on
search
for _ in $(seq 100); do flock -n "$LOCK" true && break; sleep 0.1; done
"$TOOL" --cache-index >"$WORK/index" 2>&1 || fail "cache on: no index: $(cat "$WORK/index")"
grep -q "^convert 4096 1 [1-9][0-9]* $WORK/docs/a.doc\$" "$WORK/index" || fail "cache on: index $(cat "$WORK/index")"

fresh off
search /nocache
[[ ! -e $LOCK ]] || fail "cache off: a conversion manager was started"
[[ ! -e "$XDG_CACHE_HOME/Velmora/Tarvex 4/Conversion Cache" ]] || fail "cache off: a cache was made"
exit $((failures > 0))
