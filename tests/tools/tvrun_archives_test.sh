#!/usr/bin/env bash
# End-to-end test of tvrun over compressed files and archives: a search, a regex search, find (preview and
# quick), simple search and find by name over plain files, gz and bz2 files and a zip archive with a nested zip
# and a gzipped item; a damaged gz file is reported and leaves no temporary file; archives that cannot be listed
# (no archive at all, cut short) are reported by a search and found as files by a find without terms; an executed
# replace writes into the archives before the run ends, and leaves no temporary file.
# Usage: tvrun_archives_test.sh path/to/tvrun
set -u
TVRUN=${1:?usage: tvrun_archives_test.sh path/to/tvrun}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check DESCRIPTION WANT_STATUS WANT_STDOUT -- ARGS...
check() {
  local what=$1 status=$2 out=$3
  shift 4
  TMPDIR="$WORK/tmp" "$TVRUN" "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  local gotOut
  gotOut=$(cat "$WORK/out")
  if [[ "$got" != "$status" || "$gotOut" != "$out" ]]; then
    fail "$what: status $got (want $status)"
    echo "  stdout: '$gotOut'"
    echo "  want:   '$out'"
    echo "  stderr: '$(cat "$WORK/err")'"
  fi
}

D="$WORK/data"
mkdir -p "$D" "$WORK/tmp"
python3 - "$D" <<'EOF'
import bz2, gzip, io, sys, zipfile
d = sys.argv[1]
open(d + "/plain.txt", "w").write("a needle here")
open(d + "/c.txt.gz", "wb").write(gzip.compress(b"gz needle needle"))
open(d + "/b.txt.bz2", "wb").write(bz2.compress(b"bz2 needle"))
open(d + "/broken.txt.gz", "wb").write(b"no gzip stream")
inner = io.BytesIO()
with zipfile.ZipFile(inner, "w") as z:
    z.writestr("deep.txt", "needle deep")
with zipfile.ZipFile(d + "/a.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("one.txt", "needle one")
    z.writestr("dir/none.txt", "nothing")
    z.writestr("inner.zip", inner.getvalue())
    z.writestr("packed.txt.gz", gzip.compress(b"packed needle"))
EOF

H='<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:x" version="4.2">'
E='</tvr:tarvex>'
action() { printf '%s<actionfile><action %s>%s</action></actionfile>%s\n' "$H" "$1" "$2" "$E" >"$WORK/$3"; }
action 'actiontype="search" searchtype="literal"' '<searchtext>needle</searchtext>' s.tva
action 'actiontype="search" searchtype="regex"' '<searchtext>ne+dle</searchtext>' r.tva
action 'actiontype="simple" searchtype="literal"' '<searchtext>needle</searchtext>' p.tva
action 'actiontype="find" searchtype="literal"' '<searchtext>needle</searchtext>' f.tva
action 'actiontype="findname" searchtype="literal"' '<searchtext>txt</searchtext>' n.tva

ALL="$D/a.zip::inner.zip::deep.txt	1
$D/a.zip::one.txt	1
$D/a.zip::packed.txt.gz	1
$D/b.txt.bz2	1
$D/c.txt.gz	2
$D/plain.txt	1"
check "search" 0 "$ALL" -- --archives "$WORK/s.tva" "$D"
grep -q "broken.txt.gz: decompress" "$WORK/err" || fail "the damaged gz file is not reported: $(cat "$WORK/err")"
check "regex search" 0 "$ALL" -- --archives "$WORK/r.tva" "$D"
check "simple search, quick" 0 "$ALL" -- --archives --quick "$WORK/p.tva" "$D"
FOUND="${ALL//	[12]/	0}"
check "find" 0 "$FOUND" -- --archives "$WORK/f.tva" "$D"
check "find, quick" 0 "$FOUND" -- --archives --quick "$WORK/f.tva" "$D"
check "without --archives" 0 "$D/plain.txt	1" -- "$WORK/s.tva" "$D"
B="$WORK/damaged"
mkdir -p "$B"
python3 - "$B" <<'EOF'
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/good.zip", "w") as z:
    z.writestr("one.txt", "needle one")
open(d + "/bad.zip", "w").write("no archive here, only a needle")
open(d + "/cut.zip", "wb").write(open(d + "/good.zip", "rb").read()[:20])
EOF
action 'actiontype="find" searchtype="literal"' '' all.tva
check "search beside damaged archives" 0 "$B/good.zip::one.txt	1" -- --archives "$WORK/s.tva" "$B"
for name in bad.zip cut.zip; do
  grep -q "$B/$name: zipopen" "$WORK/err" || fail "$name is not reported: $(cat "$WORK/err")"
done
check "find without terms beside damaged archives" 0 "$B/bad.zip	0
$B/cut.zip	0
$B/good.zip::one.txt	0" -- --archives "$WORK/all.tva" "$B"

# An executed replace with backups rewrites the items inside the archives (a nested archive and a gzipped item
# too) and a gz file in place; each backup stays beside its item, and untouched items keep their content.
action 'actiontype="replace" searchtype="literal" targettype="same" backuptype="single bak"' \
  '<searchtext>needle</searchtext><replacetext>pin</replacetext>' x.tva
check "executed replace in archives" 0 "$ALL" -- --archives --execute "$WORK/x.tva" "$D"
python3 - "$D" >"$WORK/zipcheck" 2>&1 <<'EOF'
import gzip, io, sys, zipfile
d = sys.argv[1]
z = zipfile.ZipFile(d + "/a.zip")
got = {n: z.read(n) for n in z.namelist()}
want = {"one.txt": b"pin one", "one.txt.bak": b"needle one", "dir/none.txt": b"nothing"}
for name, content in want.items():
    if got.get(name) != content:
        print("a.zip:", name, got.get(name))
inner = zipfile.ZipFile(io.BytesIO(got["inner.zip"]))
if inner.read("deep.txt") != b"pin deep":
    print("inner.zip: deep.txt", inner.read("deep.txt"))
if gzip.decompress(got["packed.txt.gz"]) != b"packed pin":
    print("packed.txt.gz:", gzip.decompress(got["packed.txt.gz"]))
if gzip.decompress(open(d + "/c.txt.gz", "rb").read()) != b"gz pin pin":
    print("c.txt.gz not rewritten")
if gzip.decompress(open(d + "/c.txt.gz.bak", "rb").read()) != b"gz needle needle":
    print("c.txt.gz.bak is not the old file")
EOF
[[ ! -s "$WORK/zipcheck" ]] || fail "replace in archives: $(cat "$WORK/zipcheck")"
[[ -z "$(ls -A "$WORK/tmp")" ]] || fail "temporary files left: $(ls -A "$WORK/tmp")"

# Copies into archives and documents written as a whole.
# Documents (zip-based word-processor files) are written as a whole: "copy modified" copies the document and
# rewrites the changed parts in the copy, "same" backs the document up beside it (no backup inside it), "copy all"
# copies a document without matches as it is, also one nested in a zip; each document gets one undo record.
# Copies into an archive target hold the changed files and archives.
W="$WORK/docs"
mkdir -p "$W"
python3 - "$W" <<'PYEOF'
import io, sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/x.docx", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", "<Types/>")
    z.writestr("word/document.xml", "<w>needle and needle</w>")
    z.writestr("word/other.xml", "<o>nothing</o>")
with zipfile.ZipFile(d + "/y.docx", "w") as z:
    z.writestr("word/document.xml", "<w>plain</w>")
doc = io.BytesIO()
with zipfile.ZipFile(doc, "w") as z:
    z.writestr("word/document.xml", "<w>needle</w>")
    z.writestr("word/keep.xml", "<k/>")
with zipfile.ZipFile(d + "/a.zip", "w") as z:
    z.writestr("n.docx", doc.getvalue())
    z.writestr("t.txt", "needle t")
open(d + "/p.txt", "w").write("a needle")
PYEOF
cp -r "$W" "$WORK/docs.orig"
copyaction() {
  action "actiontype=\"replace\" searchtype=\"literal\" targettype=\"$1\" targetdest=\"$2\" targetlocation=\"$3\" backuptype=\"single bak\"" \
    '<searchtext>needle</searchtext><replacetext>pin</replacetext>' "$4"
}
DOCS="$W/a.zip::n.docx::word/document.xml	1
$W/a.zip::t.txt	1
$W/p.txt	1
$W/x.docx::word/document.xml	2"
# check_zips WHAT: each line of standard input is "PATH|ITEMS": the archive PATH (nested levels joined by "::")
# holds exactly ITEMS, a Python dict of item names and contents.
check_zips() {
  python3 -c '
import ast, io, sys, zipfile
def items(path):
    parts = path.split("::")
    z = zipfile.ZipFile(parts[0])
    for inner in parts[1:]:
        z = zipfile.ZipFile(io.BytesIO(z.read(inner)))
    return {n: z.read(n).decode() for n in z.namelist()}
for line in sys.stdin.read().splitlines():
    path, want = line.split("|", 1)
    try:
        got = items(path)
    except Exception as e:
        got = repr(e)
    if got != ast.literal_eval(want):
        print(path, "has", got)
' >"$WORK/zipcheck" 2>&1
  [[ ! -s "$WORK/zipcheck" ]] || fail "$1: $(cat "$WORK/zipcheck")"
}
copyaction "copy modified" "folder tree" "$WORK/copies/" cm.tva
check "copy modified with documents" 0 "$DOCS" -- --archives --execute "$WORK/cm.tva" "$W"
check_zips "copy modified" <<ZEOF
$WORK/copies/x.docx|{'[Content_Types].xml': '<Types/>', 'word/other.xml': '<o>nothing</o>', 'word/document.xml': '<w>pin and pin</w>'}
$WORK/copies/a.zip::n.docx|{'word/keep.xml': '<k/>', 'word/document.xml': '<w>pin</w>'}
$W/x.docx|{'[Content_Types].xml': '<Types/>', 'word/document.xml': '<w>needle and needle</w>', 'word/other.xml': '<o>nothing</o>'}
ZEOF
[[ ! -e "$WORK/copies/y.docx" ]] || fail "copy modified copied a document without matches"
[[ "$(cat "$WORK/copies/p.txt")" == "a pin" ]] || fail "copy modified: p.txt"

rm -rf "$WORK/copies"
copyaction "copy all" "folder tree" "$WORK/copies/" ca.tva
check "copy all with documents" 0 "$DOCS" -- --archives --execute --undo "$WORK/u.xml" "$WORK/ca.tva" "$W"
check_zips "copy all" <<ZEOF
$WORK/copies/y.docx|{'word/document.xml': '<w>plain</w>'}
$WORK/copies/x.docx|{'[Content_Types].xml': '<Types/>', 'word/other.xml': '<o>nothing</o>', 'word/document.xml': '<w>pin and pin</w>'}
ZEOF
check_zips "copy all, nested document" <<ZEOF
$WORK/copies/a.zip::n.docx|{'word/keep.xml': '<k/>', 'word/document.xml': '<w>pin</w>'}
ZEOF
for f in "$W/x.docx" "$W/y.docx" "$W/a.zip::n.docx" "$W/a.zip::t.txt" "$W/p.txt"; do
  [[ $(grep -c "sourcefile=\"$f\"" "$WORK/u.xml") == 1 ]] || fail "copy all: one undo record for $f: $(cat "$WORK/u.xml")"
done
grep -q 'sourcefile="[^"]*x.docx::' "$WORK/u.xml" && fail "copy all: an undo record for a part of a document"
grep -q "sourcefile=\"$W/a.zip::n.docx\"[^>]*targetsize=\"0\"" "$WORK/u.xml" &&
  fail "copy all: the document inside a zip is recorded without its size"

copyaction "same" "folder tree" "" same.tva
check "replace in documents with backups" 0 "$DOCS" -- --archives --execute "$WORK/same.tva" "$W"
check_zips "same" <<ZEOF
$W/x.docx|{'[Content_Types].xml': '<Types/>', 'word/other.xml': '<o>nothing</o>', 'word/document.xml': '<w>pin and pin</w>'}
$W/x.docx.bak|{'[Content_Types].xml': '<Types/>', 'word/document.xml': '<w>needle and needle</w>', 'word/other.xml': '<o>nothing</o>'}
$W/a.zip::n.docx|{'word/keep.xml': '<k/>', 'word/document.xml': '<w>pin</w>'}
$W/a.zip::n.docx.bak|{'word/keep.xml': '<k/>', 'word/document.xml': '<w>needle</w>'}
ZEOF

rm -rf "$W" && cp -r "$WORK/docs.orig" "$W"
copyaction "copy modified" "archive" "$WORK/into.zip" ia.tva
check "copy modified into an archive" 0 "$DOCS" -- --archives --execute "$WORK/ia.tva" "$W"
check_zips "into an archive" <<ZEOF
$WORK/into.zip::x.docx|{'[Content_Types].xml': '<Types/>', 'word/other.xml': '<o>nothing</o>', 'word/document.xml': '<w>pin and pin</w>'}
$WORK/into.zip::a.zip::n.docx|{'word/keep.xml': '<k/>', 'word/document.xml': '<w>pin</w>'}
ZEOF
python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = sorted(z.namelist())
if names != ["a.zip", "p.txt", "x.docx"] or z.read("p.txt") != b"a pin":
    print(names)
' "$WORK/into.zip" >"$WORK/zipcheck" 2>&1
[[ ! -s "$WORK/zipcheck" ]] || fail "into an archive: $(cat "$WORK/zipcheck")"
[[ -z "$(ls -A "$WORK/tmp")" ]] || fail "temporary files left: $(ls -A "$WORK/tmp")"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tvrun archives: all checks passed"
