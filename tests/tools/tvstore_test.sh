#!/usr/bin/env bash
# End-to-end test of tvstore: a file-selection document read and written back, the included files of a
# selection listed in run order (inside archives too, and from an imported listing), and read errors.
# Usage: tvstore_test.sh path/to/tvstore
set -u
TVSTORE=${1:?usage: tvstore_test.sh path/to/tvstore}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# check DESCRIPTION WANT_STATUS WANT_STDOUT WANT_STDERR -- ARGS...
check() {
  local what=$1 status=$2 out=$3 err=$4
  shift 5
  "$TVSTORE" "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  local gotOut gotErr
  gotOut=$(cat "$WORK/out")
  gotErr=$(cat "$WORK/err")
  if [[ "$got" != "$status" || "$gotOut" != "$out" || "$gotErr" != "$err" ]]; then
    echo "FAIL: $what: status $got (want $status)"
    echo "  stdout: '$gotOut'"
    echo "  want:   '$out'"
    echo "  stderr: '$gotErr' (want '$err')"
    failures=$((failures + 1))
  fi
}

D="$WORK/data"
mkdir -p "$D/sub"
printf 'a' >"$D/a.txt"
printf 'b' >"$D/sub/b.log"
printf 'skip' >"$D/sub/c.bin"
python3 - "$D" <<'PY'
import io, sys, tarfile, zipfile
d = sys.argv[1]
inner = io.BytesIO()
with tarfile.open(fileobj=inner, mode="w") as t:
    data = b"deep"
    info = tarfile.TarInfo("x/deep.txt"); info.size = len(data)
    t.addfile(info, io.BytesIO(data))
with zipfile.ZipFile(d + "/z.zip", "w") as z:
    z.writestr("docs/", b"")
    z.writestr("docs/in.txt", b"in")
    z.writestr("../evil.txt", b"evil")
    z.writestr("inner.tar", inner.getvalue())
PY

doc() {  # doc ATTRIBUTES CHILDREN: a selection file around the folder $D marked with its subfolders
  local rel=${D#/}
  local open="" close=""
  IFS=/ read -ra parts <<<"$rel"
  for p in "${parts[@]}"; do
    if [[ "$p" == "${parts[-1]}" ]]; then
      open+="<folder name=\"$p\" marked=\"1\" recursemasks=\"1\" $3/>"
    else
      open+="<folder name=\"$p\">"
      close="</folder>$close"
    fi
  done
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<tvr:tarvex xmlns:tvr="urn:x" version="4.1"><fileselectionfile %s><drive name="/">%s%s</drive>%s</fileselectionfile></tvr:tarvex>\n' "$1" "$open" "$close" "$2"
}

doc 'archives="1" globalmasks="1" excludemasks="*.bin"' '<drive name="c:"><folder name="Data" unmarked="1"/></drive>' '' >"$WORK/sel.tvf"
# Run order: in each folder its files, then its archives, then its folders; "../evil.txt" is never listed.
check "list with archives" 0 "$D/a.txt
$D/z.zip::inner.tar::x/deep.txt
$D/z.zip::docs/in.txt
$D/sub/b.log" "" -- --list "$WORK/sel.tvf"

doc '' '' 'includemasks="*.zip"' >"$WORK/noarch.tvf"
check "an archive not searched is one file" 0 "$D/z.zip" "" -- --list "$WORK/noarch.tvf"

# Written back in version 4.2: the drive "c:" is named in upper case, attributes in their order.
rel=${D#/}
want='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:velmora:tarvex:4.2" version="4.2">'
"$TVSTORE" "$WORK/sel.tvf" >"$WORK/back.tvf" 2>"$WORK/err"
status=$?
if [[ $status != 0 || "$(head -2 "$WORK/back.tvf")" != "$want" ]] ||
  ! grep -q '<fileselectionfile archives="1" globalmasks="1" excludemasks="\*.bin">' "$WORK/back.tvf" ||
  ! grep -q '<drive name="C:">' "$WORK/back.tvf"; then
  echo "FAIL: write back: status $status"; cat "$WORK/back.tvf" "$WORK/err"; failures=$((failures + 1))
fi
# What was written reads back to the same text.
"$TVSTORE" "$WORK/back.tvf" >"$WORK/again.tvf"
cmp -s "$WORK/back.tvf" "$WORK/again.tvf" || { echo "FAIL: second round trip differs"; failures=$((failures + 1)); }

# An imported listing marks a file of its own.
printf '%s\n' "$D/sub/c.bin" >"$WORK/list.txt"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<tvr:tarvex xmlns:tvr="urn:x" version="4.2"><fileselectionfile><import><file>%s</file></import></fileselectionfile></tvr:tarvex>\n' "$WORK/list.txt" >"$WORK/imp.tvf"
check "import" 0 "$D/sub/c.bin" "" -- --list "$WORK/imp.tvf"

printf '<?xml version="1.0" encoding="UTF-8"?>\n<tvr:tarvex xmlns:tvr="urn:x" version="4.2"><fileselectionfile colour="red"/></tvr:tarvex>\n' >"$WORK/bad.tvf"
check "unknown attribute" 2 "" '"colour" is not a valid attribute for an element of type "FileSelection"' -- "$WORK/bad.tvf"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<tvr:tarvex xmlns:tvr="urn:x" version="3.2"><fileselectionfile/></tvr:tarvex>\n' >"$WORK/old.tvf"
"$TVSTORE" "$WORK/old.tvf" >/dev/null 2>"$WORK/err"
[[ $? == 2 && -s "$WORK/err" ]] || { echo "FAIL: version 3.2 accepted"; failures=$((failures + 1)); }
check "usage" 2 "" "usage: tvstore [--list] FILE" --

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvstore: all checks passed"
