#!/usr/bin/env bash
# End-to-end safety of a windowless replace with backups and its own undo history: a link that another user plants
# at a backup name (run as root, the link planted by a child that dropped to "nobody"; as another user, by this
# user), relative backup locations resolved against the searched files, a history that cannot be read refusing
# the run before anything changes (with and without the undo manager), a full disk (a file-size limit in the
# child), and kill -9 of real runs followed by tvundo bringing every file back (bench/kill_undo.sh with a few
# rounds of each kind of run it knows).
# A relative single backup folder is refused as the action's validation refuses any location that is no full path.
# Usage: tarvex4_safety_test.sh path/to/Tarvex4 path/to/tvundo path/to/kill_undo.sh
set -u
T4=${1:?usage: tarvex4_safety_test.sh Tarvex4 tvundo kill_undo.sh}
TVUNDO=${2:?usage: tarvex4_safety_test.sh Tarvex4 tvundo kill_undo.sh}
KILLS=${3:?usage: tarvex4_safety_test.sh Tarvex4 tvundo kill_undo.sh}
T4=$(realpath "$T4") TVUNDO=$(realpath "$TVUNDO")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime" TMPDIR="$WORK"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
replace() { # FOLDER HISTORY [more parameters]: old -> new in place with ".bak" backups
  local folder=$1 history=$2
  shift 2
  "$T4" /silent /execute /replace /literal /searchtext old /replacetext new /target same "$@" /noundomanager \
    "$history" /folderrecurse "$folder" >"$WORK/out" 2>"$WORK/err"
}

# ---- A link planted at the backup name by the folder's owner: the run replaces the link, the file it points to
# (private to the runner) keeps its text and its mode.
D="$WORK/planted"
mkdir -p "$D"
printf 'old text\n' >"$D/file.txt"
printf 'private\n' >"$WORK/private.txt"
chmod 600 "$WORK/private.txt"
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
  chown -R nobody "$D"
  chmod 777 "$D" # the runner (root) must not need the owner's rights; the owner plants the link
  setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s "$WORK/private.txt" "$D/file.txt.bak" ||
    fail "the unprivileged child could not plant its link"
else
  ln -s "$WORK/private.txt" "$D/file.txt.bak"
fi
replace "$D" "$WORK/planted.tvu" /backup "single bak" "same folder"
[[ "$(cat "$WORK/private.txt")" == private ]] || fail "the backup was written through the planted link"
[[ "$(stat -c %a "$WORK/private.txt")" == 600 ]] || fail "the linked file's mode changed"
[[ ! -L "$D/file.txt.bak" && "$(cat "$D/file.txt.bak")" == "old text" ]] || fail "the backup is not in its place"
[[ "$(stat -c %a "$WORK/planted.tvu")" == 600 ]] || fail "the history is open to others"

# ---- A relative backup folder lies below each searched file's folder, not below the shell's.
D="$WORK/relative"
mkdir -p "$D/a" "$D/b" "$WORK/shell"
printf 'old a\n' >"$D/a/x.txt"
printf 'old b\n' >"$D/b/x.txt"
(cd "$WORK/shell" && replace "$D" "$WORK/relative.tvu" /backup "single bak" subfolder kept) ||
  fail "relative backup folder: status $?: $(cat "$WORK/err")"
[[ "$(cat "$D/a/kept/x.txt.bak" 2>/dev/null)" == "old a" && "$(cat "$D/b/kept/x.txt.bak" 2>/dev/null)" == "old b" ]] ||
  fail "relative backup folder: $(find "$WORK/shell" "$D" -name '*.bak')"
# A relative single backup folder has no search root to lie below here: the action is refused as invalid
# (as it would be without the command line) rather than written into the shell's folder.
printf 'old c\n' >"$D/a/y.txt"
(cd "$WORK/shell" && replace "$D/a" "$WORK/relative.tvu" /backup "single bak" "single folder" bk)
status=$?
[[ $status == 2 ]] && grep -q "Backup file location invalid" "$WORK/err" ||
  fail "relative single backup folder: status $status: $(cat "$WORK/err")"
[[ "$(cat "$D/a/y.txt")" == "old c" ]] || fail "relative single backup folder: the file was changed"
[[ -z "$(ls -A "$WORK/shell")" ]] || fail "something was written into the shell's folder"

# ---- A history that cannot be read refuses the run, with the reader's message, before any file changes.
D="$WORK/history"
mkdir -p "$D"
printf 'old\n' >"$D/f.txt"
printf '<?xml version="1.0"?>\n<undofile' >"$WORK/broken.tvu"
replace "$D" "$WORK/broken.tvu" /backup "single bak" "same folder"
status=$?
[[ $status == 2 ]] || fail "unreadable history: status $status"
[[ -s "$WORK/err" ]] || fail "unreadable history: nothing said"
[[ "$(cat "$D/f.txt")" == old && ! -e "$D/f.txt.bak" ]] || fail "unreadable history: the file was changed"
[[ "$(cat "$WORK/broken.tvu")" == "$(printf '<?xml version="1.0"?>\n<undofile')" ]] || fail "the history was replaced"
# The same through the undo manager, which opens the history for the run: refused before anything changes, with
# the reader's message, and the manager keeps the file as it was.
"$T4" /silent /execute /replace /literal /searchtext old /replacetext new /target same /backup "single bak" \
  "same folder" "$WORK/broken.tvu" /folderrecurse "$D" >"$WORK/out" 2>"$WORK/err"
status=$?
[[ $status == 2 ]] || fail "unreadable history through the manager: status $status: $(cat "$WORK/err")"
grep -q "broken.tvu" "$WORK/err" || fail "unreadable history through the manager: $(cat "$WORK/err")"
[[ "$(cat "$D/f.txt")" == old && ! -e "$D/f.txt.bak" ]] || fail "unreadable history through the manager: the file was changed"
[[ "$(cat "$WORK/broken.tvu")" == "$(printf '<?xml version="1.0"?>\n<undofile')" ]] ||
  fail "the history was replaced through the manager"

# ---- A full disk (a file-size limit that the new, longer text passes): the file keeps its text and no temporary
# stays.
D="$WORK/full"
mkdir -p "$D"
head -c 6000 /dev/zero | tr '\0' 'o' | sed 's/ooo/old /g' >"$D/f.txt"
cp "$D/f.txt" "$WORK/full.orig"
(
  trap '' XFSZ
  ulimit -f 10
  "$T4" /silent /execute /replace /literal /searchtext old /replacetext "brand new" /target same /noundo \
    /folderrecurse "$D" >"$WORK/out" 2>"$WORK/err"
)
cmp -s "$D/f.txt" "$WORK/full.orig" || fail "disk full: the file changed"
[[ -z "$(find "$D" -name '*Tarvex~Temp~*' -o -name '.*.tvx-*')" ]] || fail "disk full: a temporary stayed"

# ---- kill -9 of real runs, then tvundo: every file back, no temporary and no backup left. Files replaced in
# place, a single target written at the end of the run, and members replaced inside zip files.
for mode in same single archive; do
  bash "$KILLS" "$T4" "$TVUNDO" 3 300 $mode >"$WORK/kills" 2>&1 ||
    fail "kill -9 then tvundo ($mode): $(tail -4 "$WORK/kills")"
done

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all passed"
