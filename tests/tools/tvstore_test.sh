#!/usr/bin/env bash
# End-to-end test of tvstore: every stored kind read and written back (and that text read again to the same
# bytes), the included files of a selection listed in run order (inside archives too, and from an imported
# listing), a loader's refusal through --as, --validate on a failing and a passing action, --describe, and read
# errors.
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
# --- Every kind: read, written back in 4.2, and what was written reads back to the same bytes. ---
H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
SEL='<fileselection><drive name="/"><folder name="tmp"><file name="a.txt"/></folder></drive></fileselection>'
ACT='<action actiontype="search" searchtype="literal"><searchtext>needle</searchtext><comments>find it</comments></action>'
RES='<results mode="preview"><file><filename>/tmp/a.txt</filename></file></results>'
DATE='2026-12-14T10:00:00'
printf '%s<actionfile>%s%s</actionfile>%s\n' "$H" "$SEL" "$ACT" "$E" >"$WORK/a.tva"
printf '%s<actionfile>%s</actionfile>%s\n' "$H" "$ACT" "$E" >"$WORK/nosel.tva"
printf '%s<resultsfile>%s%s%s</resultsfile>%s\n' "$H" "$SEL" "$ACT" "$RES" "$E" >"$WORK/r.tvr"
printf '%s<sequencefile><step fileselection="own">%s%s</step><step enabled="0"><action actiontype="collect" searchtype="literal"><searchtext>two</searchtext><comments>second</comments></action></step></sequencefile>%s\n' \
  "$H" "$SEL" "$ACT" "$E" >"$WORK/s.tvsa"
printf '%s<sequencefile><step>%s%s%s</step></sequencefile>%s\n' "$H" "$SEL" "$ACT" "$RES" "$E" >"$WORK/s.tvsr"
printf '%s<undofile><undoaction actiondate="%s" kind="copy"><file targetfile="/a"/></undoaction></undofile>%s\n' \
  "$H" "$DATE" "$E" >"$WORK/u.tvu"
printf '%s<libraryfile><item added="%s">%s</item></libraryfile>%s\n' "$H" "$DATE" "$ACT" "$E" >"$WORK/l.tvl"
# The older binary form of an action (version 2: a file list, then a search for "needle") comes back as XML.
python3 -c '
import struct, sys
s = lambda b: struct.pack("<i", len(b)) + b
sys.stdout.buffer.write(b"Tarvex\x1a" + bytes([2, 0]) + s(b"/tmp/old") + s(b"*.txt") + bytes([1]) +
                        bytes([1]) + s(b"needle") + bytes([0, 0]))' >"$WORK/old.tva"

# FILE  a fragment the written-back text must hold
kinds=(
  "a.tva|<actionfile>|<searchtext>needle</searchtext>"
  "nosel.tva|<actionfile>|<comments>find it</comments>"
  "old.tva|<fileselection globalmasks=\"1\" includemasks=\"*.txt\">|<searchtext>needle</searchtext>"
  "r.tvr|<resultsfile>|<filename>/tmp/a.txt</filename>"
  "s.tvsa|<step enabled=\"0\">|<step fileselection=\"own\">"
  "s.tvsr|<results mode=\"preview\"|<filename>/tmp/a.txt</filename>"
  "u.tvu|<undoaction id=\"1\"|<file targetfile=\"/a\""
  "l.tvl|<item added=\"$DATE\">|<comments>find it</comments>"
  "sel.tvf|<fileselectionfile|<drive name=\"C:\">"
)
for row in "${kinds[@]}"; do
  IFS='|' read -r f want1 want2 <<<"$row"
  ext=${f##*.}
  "$TVSTORE" "$WORK/$f" >"$WORK/back.$ext" 2>"$WORK/err"
  status=$?
  if [[ $status != 0 || "$(sed -n 2p "$WORK/back.$ext")" != '<tvr:tarvex xmlns:tvr="urn:velmora:tarvex:4.2" version="4.2">' ]] ||
    ! grep -qF "$want1" "$WORK/back.$ext" || ! grep -qF "$want2" "$WORK/back.$ext"; then
    echo "FAIL: $f written back: status $status"; cat "$WORK/back.$ext" "$WORK/err"; failures=$((failures + 1))
    continue
  fi
  "$TVSTORE" "$WORK/back.$ext" >"$WORK/again.$ext" 2>"$WORK/err"
  cmp -s "$WORK/back.$ext" "$WORK/again.$ext" ||
    { echo "FAIL: $f: read again differs"; cat "$WORK/err"; failures=$((failures + 1)); }
done
# The committed results and sequence documents of the model tests come back with the same action and results
# (the selection is left out: folders that were never on disk are written back without their flags).
GOLDEN="$(dirname "$0")/../model/data/results"
for f in replace.tvr collect.tvsr; do
  "$TVSTORE" "$GOLDEN/$f" >"$WORK/golden.out" 2>"$WORK/err"
  status=$?
  if [[ $status != 0 ]] || ! cmp -s <(sed -n '/<action/,$p' "$GOLDEN/$f") <(sed -n '/<action/,$p' "$WORK/golden.out"); then
    echo "FAIL: $f written back: status $status"; diff "$GOLDEN/$f" "$WORK/golden.out"; cat "$WORK/err"
    failures=$((failures + 1))
  fi
done

# --- --as: a file opened through another kind's loader shows that loader's refusal and hint, or what it takes. ---
check "library as action" 2 "" $'The file l.tvl is a Tarvex Library file.\r\n\r\nTo open an action, please select a Tarvex Action (*.tva) or Tarvex Results (*.tvr) file.' -- --as action "$WORK/l.tvl"
check "selection of an action without one" 2 "" "The Tarvex Action file nosel.tva does not contain a file selection.  Please select another Tarvex Action file, or a Tarvex File Selection file." -- --as fileselection "$WORK/nosel.tva"
check "old binary as results" 2 "" "The file old.tva is a Tarvex Results file saved with Tarvex 1.x or 2.x.  Tarvex 3.0 and later cannot read results in this format.  You can open this file with the Action menu to extract its action and file selection." -- --as results "$WORK/old.tva"
"$TVSTORE" --as sequence "$WORK/r.tvr" >"$WORK/out" 2>"$WORK/err"
[[ $? == 0 ]] && grep -qF '<searchtext>needle</searchtext>' "$WORK/out" && ! grep -q '<results' "$WORK/out" ||
  { echo "FAIL: results as a sequence"; cat "$WORK/out" "$WORK/err"; failures=$((failures + 1)); }
check "unknown kind" 2 "" $'usage: tvstore [--list | --describe | --validate] [--as KIND] FILE\n  KIND: fileselection, action, results, sequence, undo, library' -- --as tune "$WORK/a.tva"

# --- --validate: the first rule that fails, as plain text, and exit 3; 0 when valid. ---
printf '%s<actionfile><action actiontype="search" searchtype="literal"/></actionfile>%s\n' "$H" "$E" >"$WORK/blank.tva"
check "validate blank search" 3 'Search text cannot be blank
In the Search box, please enter the text or regular expression that Tarvex should search for inside the files. If you do not want to search inside the files, change the Action Type to "Find files".' "" -- --validate "$WORK/blank.tva"
check "validate valid" 0 "" "" -- --validate "$WORK/a.tva"
check "validate an action in results" 0 "" "" -- --validate "$WORK/r.tvr"
check "validate a library" 2 "" "The file holds no action to validate: $WORK/l.tvl" -- --validate "$WORK/l.tvl"
# A name that is not UTF-8 as earlier versions stored it (a lone surrogate as its own three bytes): read as
# before, refused by --validate as an XML parser refuses it; the form written today is valid and reads back to
# the same document.
printf '%s<resultsfile>%s%s<results mode="preview"><file><filename>/tmp/caf\xed\xb3\xa9</filename></file></results></resultsfile>%s\n' \
  "$H" "$SEL" "$ACT" "$E" >"$WORK/old.tvr"
check "validate a name stored by an earlier version" 2 "" "The file is not well-formed XML: Invalid UTF-8 at byte position 364 in the file" -- --validate "$WORK/old.tvr"
"$TVSTORE" "$WORK/old.tvr" >"$WORK/new.tvr" 2>"$WORK/err"
grep -q '<filename>/tmp/caf&#x10DCE9;</filename>' "$WORK/new.tvr" || { echo "FAIL: earlier name not rewritten"; failures=$((failures + 1)); }
check "validate the name as written today" 0 "" "" -- --validate "$WORK/new.tvr"
"$TVSTORE" "$WORK/new.tvr" | cmp -s - "$WORK/new.tvr" || { echo "FAIL: the name does not read back"; failures=$((failures + 1)); }

# --- --describe: title, then description, of an action and of a sequence. ---
"$TVSTORE" --describe "$WORK/a.tva" >"$WORK/out" 2>"$WORK/err"
[[ $? == 0 && "$(head -1 "$WORK/out")" == 'Search for "needle"' ]] && grep -q 'Search type: Literal text' "$WORK/out" ||
  { echo "FAIL: describe action"; cat "$WORK/out" "$WORK/err"; failures=$((failures + 1)); }
check "describe sequence" 0 "Sequence with 2 steps
0	Search for \"needle\"
	find it
1	Search for \"two\" and collect \"\"
	second" "" -- --describe "$WORK/s.tvsa"
check "describe undo" 2 "" "The file holds no action or sequence to describe: $WORK/u.tvu" -- --describe "$WORK/u.tvu"

check "usage" 2 "" $'usage: tvstore [--list | --describe | --validate] [--as KIND] FILE\n  KIND: fileselection, action, results, sequence, undo, library' --

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvstore: all checks passed"
