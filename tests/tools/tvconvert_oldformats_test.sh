#!/usr/bin/env bash
# End-to-end test of tvconvert's in-process formats: WordPerfect, Write, Quattro Pro and Lotus 1-2-3 fixtures
# give the texts committed beside them, the sheets also their column headers (committed with a blank where
# tvconvert prints a TAB); password-protected files exit 3.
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
exit $((failures > 0))
