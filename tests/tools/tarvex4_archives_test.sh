#!/usr/bin/env bash
# End-to-end test of archives named on the windowless run's command line, with a zip and a tar.gz made here:
# an archive named with /file is entered whole (its subfolders too) when archives are searched; with /folder
# it is entered at its top level; an archive inside a folder searched without its subfolders is left out, and
# the run says so on standard error and at the end of the text save; /folderrecurse enters it; a marked
# archive with /fileexclude is not searched.
# Usage: tarvex4_archives_test.sh path/to/Tarvex4
set -u
T4=${1:?usage: tarvex4_archives_test.sh Tarvex4}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK" LC_ALL=C.UTF-8
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

D="$WORK/d"
mkdir -p "$D"
printf 'needle plain\n' >"$D/plain.txt"
python3 - "$D" <<'PY' || { echo "SKIP: python3 cannot make the archives"; exit 0; }
import io, sys, tarfile, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/x.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("top.txt", b"needle top\n")
    z.writestr("deep/in.txt", b"needle deep\n")
with tarfile.open(d + "/y.tar.gz", "w:gz") as t:
    data = b"needle tar\n"
    info = tarfile.TarInfo("t/a.txt")
    info.size = len(data)
    t.addfile(info, io.BytesIO(data))
PY

LEFT="is searched without its subfolders, and archives are entered like subfolders (use /folderrecurse, or name the archive with /file)."
NOTE_X="warning: The archive $D/x.zip is not searched: the folder $D $LEFT"
NOTE_Y="warning: The archive $D/y.tar.gz is not searched: the folder $D $LEFT"

# case NAME WANT_STATUS WANT_SAVE WANT_STDERR -- ARGS...: one run saving as text; save and stderr exactly.
case_() {
  local name=$1 status=$2 save=$3 err=$4
  shift 5
  "$T4" /silent /search /literal /searchtext needle "$@" /save "$WORK/out.txt" >/dev/null 2>"$WORK/err"
  local got=$?
  [[ $got == "$status" ]] || fail "$name: status $got, want $status; stderr: $(cat "$WORK/err")"
  [[ "$(cat "$WORK/out.txt" 2>/dev/null)" == "$save" ]] || fail "$name: save [$(cat "$WORK/out.txt")] want [$save]"
  [[ "$(cat "$WORK/err")" == "$err" ]] || fail "$name: stderr [$(cat "$WORK/err")] want [$err]"
  rm -f "$WORK/out.txt"
}

case_ "zip named with /file" 0 "$D/x.zip::deep/in.txt
$D/x.zip::top.txt" "" -- /optarchives 1 /file "$D/x.zip"
case_ "tar.gz named with /file" 0 "$D/y.tar.gz::t/a.txt" "" -- /file "$D/y.tar.gz" /optarchives 1
case_ "both in one /file list" 0 "$D/x.zip::deep/in.txt
$D/x.zip::top.txt
$D/y.tar.gz::t/a.txt" "" -- /optarchives 1 /file "$D/x.zip;$D/y.tar.gz"
case_ "zip named with /folder: its top level" 0 "$D/x.zip::top.txt" "" -- /optarchives 1 /folder "$D/x.zip"
case_ "archives in a folder without subfolders are left out and said to be" 0 "$D/plain.txt
$NOTE_X
$NOTE_Y" "$NOTE_X
$NOTE_Y" -- /optarchives 1 /folder "$D"
case_ "an archive excluded by name is no note" 0 "$D/plain.txt
$NOTE_Y" "$NOTE_Y" -- /optarchives 1 /folder "$D" /fileexclude "$D/x.zip"
case_ "archives not searched: no note" 0 "$D/plain.txt" "" -- /optarchives 0 /folder "$D"
case_ "with subfolders every archive is entered" 0 "$D/plain.txt
$D/x.zip::deep/in.txt
$D/x.zip::top.txt
$D/y.tar.gz::t/a.txt" "" -- /optarchives 1 /folderrecurse "$D"

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "Tarvex4 archives: all checks passed"
