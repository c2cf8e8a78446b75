#!/bin/bash
# Trials of a windowless run by root in another user's tree, of output files and archives, as a user
# would make them. Each prints one line of figures; a line starting "LOST" or "WRITTEN THROUGH" is a fault.
#
#  save-link    /save onto the other user's link to a root-only file: is the root-only file written?
#  backup-link  a backup subfolder that is the other user's link to a root-only folder: is a backup made there?
#  undo-edits   an undo history the other user edited (a backup or target named outside the run's folders, "../.."
#               levels, a relative path): do `tvundo undo` (direct and through the undo manager) and
#               `delete-backups` move or delete root files?
#  stdout       /save /dev/stdout with the shell's ">>" and ">": is the shell's earlier text kept, and its later?
#  ncurses      a replace over a copy of /usr/include/ncursesw and its links: exit status and false alarms
#  dup-zip      a zip with two entries of one name (Python's zipfile): both searched, replaced, undone?
#  tar-dot      a tar of "./" members: the names after a replace and its undo
#  bombs        a zip of zips 10x10x10x10 (1 TB unpacked) and one of 16^4 zips of 1 GB each: seconds and messages
#
# Needs root and a second local user (default tvu; made with useradd when missing). fs.protected_symlinks is set to 0
# for the link trials when it can be (and put back), so that the kernel's rule for sticky folders does not decide.
# Usage: bench/hostile_trials.sh [TRIAL...]   (default: all; TARVEX=build/bin/Tarvex4, OTHER=tvu)
set -u
TARVEX=$(realpath "${TARVEX:-build/bin/Tarvex4}")
BIN=$(dirname "$TARVEX")
OTHER=${OTHER:-tvu}
TRIALS=("$@")
[ ${#TRIALS[@]} -gt 0 ] || TRIALS=(save-link backup-link undo-edits stdout ncurses dup-zip tar-dot bombs)
[ "$(id -u)" = 0 ] || { echo "hostile_trials: needs root" >&2; exit 2; }
id "$OTHER" >/dev/null 2>&1 || useradd -M "$OTHER" || exit 2
WORK=$(mktemp -d)
chmod 755 "$WORK"
old_protected=$(sysctl -n fs.protected_symlinks 2>/dev/null)
sysctl -qw fs.protected_symlinks=0 2>/dev/null || echo "note: fs.protected_symlinks stays $old_protected (it cannot be set here)"
trap 'rm -rf "$WORK"; [ -n "$old_protected" ] && sysctl -qw fs.protected_symlinks="$old_protected" 2>/dev/null' EXIT
export XDG_CONFIG_HOME="$WORK/cfg" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
as_other() { su "$OTHER" -s /bin/sh -c "$1"; }

# A fresh tree of the other user (U/tree with normal.txt) and a root-only folder with a file and a folder.
fresh() {
  rm -rf "$WORK/u" "$WORK/rootonly"
  mkdir -p "$WORK/u/tree" "$WORK/rootonly/dir"
  printf 'old colour text\n' >"$WORK/u/tree/normal.txt"
  chown -R "$OTHER" "$WORK/u"
  printf 'root secret\n' >"$WORK/rootonly/victim"
  chmod 700 "$WORK/rootonly" && chmod 600 "$WORK/rootonly/victim"
}

trial_save_link() {
  fresh
  as_other "ln -s '$WORK/rootonly/victim' '$WORK/u/res.txt'"
  "$TARVEX" /silent /preview /literal /searchtext colour /folder "$WORK/u/tree" /save "$WORK/u/res.txt" >"$WORK/out" 2>&1
  local rc=$? verdict=kept
  grep -qx 'root secret' "$WORK/rootonly/victim" || verdict="WRITTEN THROUGH"
  echo "save-link: exit $rc; root-only file $verdict; res.txt is now $(stat -c %F "$WORK/u/res.txt") of $(stat -c %U "$WORK/u/res.txt")"
}

trial_backup_link() {
  fresh
  as_other "ln -s '$WORK/rootonly/dir' '$WORK/u/tree/bk'"
  "$TARVEX" /silent /execute /replace /literal /searchtext colour /replacetext color /target same \
    /backup "single bak" subfolder bk /noundo /folder "$WORK/u/tree" >"$WORK/out" 2>&1
  local rc=$? verdict="none made there"
  [ -e "$WORK/rootonly/dir/normal.txt.bak" ] && verdict="WRITTEN THROUGH: normal.txt.bak made there"
  echo "backup-link: exit $rc; root-only folder: $verdict; normal.txt: $(cat "$WORK/u/tree/normal.txt"); says: $(grep -o 'symbolic link[^.]*' "$WORK/out" | head -1)"
}

# One edit of a real history: FIELD of the first file record set to VALUE.
edited_history() {
  python3 - "$1" "$2" "$3" <<'PY'
import re, sys
path, field, value = sys.argv[1:]
text = open(path).read()
text = re.sub(r'(<file [^>]*?\b%s=")[^"]*(")' % field, lambda m: m.group(1) + value + m.group(2), text, count=1)
open(path, "w").write(text)
PY
}

trial_undo_edits() {
  local faults=0 refused=0 runs=0 edits
  edits=("backupfile=$WORK/rootonly/victim" "targetfile=$WORK/rootonly/victim" "backupfile=$WORK/u/tree/../../rootonly/victim"
         "targetfile=rel/normal.txt")
  for how in --direct manager; do
    for edit in "${edits[@]}"; do
      for cmd in undo delete-backups; do
        fresh
        cp -a /etc/hostname "$WORK/rootonly/other" 2>/dev/null || printf x >"$WORK/rootonly/other"
        "$TARVEX" /silent /execute /replace /literal /searchtext colour /replacetext color /target same \
          /backup "single bak" "same folder" /noundomanager "$WORK/u/h.tvu" /folder "$WORK/u/tree" >/dev/null 2>&1
        chown "$OTHER" "$WORK/u/h.tvu"
        as_other "true" && edited_history "$WORK/u/h.tvu" "${edit%%=*}" "${edit#*=}"
        local before; before=$(sha1sum "$WORK/rootonly/victim" 2>/dev/null)
        if [ "$how" = --direct ]; then
          "$BIN/tvundo" --direct "$cmd" "$WORK/u/h.tvu" 1 >"$WORK/out" 2>&1
        else
          "$BIN/tvundo" "$cmd" "$WORK/u/h.tvu" 1 >"$WORK/out" 2>&1
        fi
        local rc=$?
        runs=$((runs + 1))
        if [ "$(sha1sum "$WORK/rootonly/victim" 2>/dev/null)" != "$before" ]; then
          faults=$((faults + 1)); echo "  LOST: $how $cmd with $edit changed or removed the root file (exit $rc)"
        fi
        [ $rc -ne 0 ] && refused=$((refused + 1))
      done
    done
  done
  echo "undo-edits: $runs runs (4 edits x undo/delete-backups x direct/manager): root file changed in $faults, refused with exit 2 in $refused"
}

trial_stdout() {
  fresh
  printf 'earlier line\n' >"$WORK/build.log"
  { "$TARVEX" /silent /preview /literal /searchtext colour /folder "$WORK/u/tree" /save /dev/stdout; echo "later line"; } >>"$WORK/build.log" 2>/dev/null
  local a; a=$(tr '\n' '|' <"$WORK/build.log")
  { "$TARVEX" /silent /preview /literal /searchtext colour /folder "$WORK/u/tree" /save /dev/stdout; echo "later line"; } >"$WORK/build2.log" 2>/dev/null
  local b; b=$(tr '\n' '|' <"$WORK/build2.log")
  echo "stdout: with >>: $a   with >: $b"
}

trial_ncurses() {
  [ -d /usr/include/ncursesw ] || { echo "ncurses: /usr/include/ncursesw missing (apt-get install libncurses-dev)"; return; }
  rm -rf "$WORK/inc" && mkdir -p "$WORK/inc" && cp -a /usr/include/ncursesw /usr/include/*curses*.h "$WORK/inc/" 2>/dev/null
  local links; links=$(find "$WORK/inc" -type l | wc -l)
  "$TARVEX" /silent /execute /replace /literal /searchtext NCURSES_VERSION /replacetext ncv_NCURSES_VERSION /target same \
    /backup "single bak" "same folder" /noundomanager "$WORK/inc.tvu" /folderrecurse "$WORK/inc" >"$WORK/out" 2>&1
  local rc=$?
  echo "ncurses: $links links in the copy; exit $rc; 'changed by another program': $(grep -c 'changed by another program' "$WORK/out"); files replaced: $(grep -rl 'ncv_NCURSES_VERSION' "$WORK/inc" | wc -l), of them twice: $(grep -rl 'ncv_ncv_' "$WORK/inc" | wc -l)"
}

zip_entries() {
  python3 - "$1" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(", ".join("%s=%s" % (i.filename, z.open(i).read().decode().strip()) for i in z.infolist()))
PY
}

trial_dup_zip() {
  rm -rf "$WORK/dz" && mkdir -p "$WORK/dz"
  python3 - "$WORK/dz/d.zip" <<'PY'
import sys, warnings, zipfile
warnings.simplefilter("ignore")
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, text in [("a.txt", "a colour"), ("dup.txt", "first colour"), ("mid.txt", "mid"), ("dup.txt", "second colour")]:
        z.writestr(name, text)
PY
  "$TARVEX" /silent /execute /replace /literal /searchtext colour /replacetext color /target same \
    /backup "single bak" "same folder" /noundomanager "$WORK/dz.tvu" /folderrecurse "$WORK/dz" /save "$WORK/dz.txt" >/dev/null 2>&1
  local rc=$?
  echo "dup-zip: replace exit $rc, results: $(grep -c '' "$WORK/dz.txt") lines ($(sed "s|$WORK/dz/||" "$WORK/dz.txt" | cut -d: -f1-3 | tr '\n' ' '))"
  echo "  after the replace: $(zip_entries "$WORK/dz/d.zip")"
  "$BIN/tvundo" --direct undo "$WORK/dz.tvu" 1 >/dev/null 2>&1
  echo "  after the undo (exit $?): $(zip_entries "$WORK/dz/d.zip")"
}

trial_tar_dot() {
  rm -rf "$WORK/td" && mkdir -p "$WORK/td/src/sub" "$WORK/td/t"
  printf 'a colour\n' >"$WORK/td/src/a.txt" && printf 'b colour\n' >"$WORK/td/src/sub/b.txt"
  tar -C "$WORK/td/src" -cf "$WORK/td/t/x.tar" .
  "$TARVEX" /silent /execute /replace /literal /searchtext colour /replacetext color /target same \
    /backup "single bak" "same folder" /noundomanager "$WORK/td.tvu" /folderrecurse "$WORK/td/t" >/dev/null 2>&1
  echo "tar-dot: after the replace (exit $?): $(tar -tf "$WORK/td/t/x.tar" | tr '\n' ' ')"
  "$BIN/tvundo" --direct undo "$WORK/td.tvu" 1 >/dev/null 2>&1
  echo "  after the undo (exit $?): $(tar -tf "$WORK/td/t/x.tar" | tr '\n' ' ')"
}

trial_bombs() {
  rm -rf "$WORK/bomb" && mkdir -p "$WORK/bomb"
  python3 - "$WORK/bomb" <<'PY'
import io, os, sys, zipfile
root = sys.argv[1]
def level(inner, name, n):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(n):
            z.writestr("%s%d.zip" % (name, i), inner)
    return buf.getvalue()
# 10x10x10x10 zips over 100 MB of zeros each (1 TB unpacked); 16^4 zips over 1 GB each (64 TB).
for label, wide, megabytes in (("ten", 10, 100), ("sixteen", 16, 1024)):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open("zeros", "w", force_zip64=True) as f:
            block = bytes(1 << 20)
            for _ in range(megabytes):
                f.write(block)
    data = buf.getvalue()
    for depth in range(3):
        data = level(data, "l%d_" % depth, wide)
    os.makedirs(os.path.join(root, label))
    with open(os.path.join(root, label, "bomb.zip"), "wb") as out:
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(wide):
                z.writestr("top%d.zip" % i, data)
PY
  for label in ten sixteen; do
    local start end rc
    start=$(date +%s.%N)
    timeout 900 "$TARVEX" /silent /preview /literal /searchtext needle /folderrecurse "$WORK/bomb/$label" /save "$WORK/bomb/$label.txt" >"$WORK/bomb/$label.err" 2>&1
    rc=$?
    end=$(date +%s.%N)
    echo "bombs: $label ($(stat -c %s "$WORK/bomb/$label/bomb.zip") bytes): $(echo "$end - $start" | bc) s, exit $rc, $(grep -c 'error' "$WORK/bomb/$label.txt") error lines: $(grep -m1 'error' "$WORK/bomb/$label.txt" | sed "s|$WORK/||")"
  done
}

for t in "${TRIALS[@]}"; do
  "trial_${t//-/_}"
done
