#!/usr/bin/env bash
# End-to-end test of tvconvert's in-process formats: WordPerfect, Write, Quattro Pro and Lotus 1-2-3 fixtures
# give the texts committed beside them, the sheets also their column headers (committed with a blank where
# tvconvert prints a TAB); password-protected files exit 3; a WordPerfect 5.1 document, taken in by the
# default masks, is refused with its version named instead of being read as version 6.
# Usage: tvconvert_oldformats_test.sh path/to/tvconvert path/to/oldformats/fixtures
set -u
TOOL=${1:?usage: tvconvert_oldformats_test.sh path/to/tvconvert fixtures}
DATA=${2:?usage: tvconvert_oldformats_test.sh path/to/tvconvert fixtures}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for f in letter.wpd:wp memo.wri:wri budget.wk1:123 plans.wk3:123 plans.wk4:123 budget.wq1:quattro \
  plans.wq2:quattro plans.wb2:quattro; do
  file=${f%%:*} kind=${f##*:}
  "$TOOL" --as "$kind" "$DATA/$file" | cmp -s - "$DATA/$file.txt" || fail "$file: text differs"
  if [[ -f "$DATA/$file.headers" ]]; then
    "$TOOL" --as "$kind" --headers "$DATA/$file" | tr '\t' ' ' | cmp -s - "$DATA/$file.headers" ||
      fail "$file: headers differ"
  fi
done
for f in locked.wpd:wp locked.wk4:123; do
  file=${f%%:*} kind=${f##*:}
  "$TOOL" --as "$kind" "$DATA/$file" >/dev/null 2>&1
  status=$?
  [[ $status == 3 ]] || fail "$file: status $status (want 3)"
done
# The settings of this test alone, so that the default masks apply.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
"$TOOL" "$DATA/memo.wp5" >"$WORK/wp5.out" 2>"$WORK/wp5.err"
status=$?
[[ $status == 2 ]] || fail "memo.wp5: status $status (want 2)"
[[ -s $WORK/wp5.out ]] && fail "memo.wp5: text written: $(head -c 80 "$WORK/wp5.out")"
grep -q "WordPerfect file version 0.1 is not read" "$WORK/wp5.err" || fail "memo.wp5: $(cat "$WORK/wp5.err")"
exit $((failures > 0))
