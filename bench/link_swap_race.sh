#!/bin/bash
# A replace run by root over another user's tree while that user swaps the tree's files for links to a file only root
# may write: counts the rounds in which that file changed (it must never change), and the rounds in which a root copy
# of its text was left in the user's folder.
#
# Needs root and a second local user (default tvu, made with useradd -m tvu) and fs.protected_symlinks=0, so that the
# swap is not already stopped by the kernel's rule for sticky folders.
# Usage: bench/link_swap_race.sh [ROUNDS] [FILES] [USER] [TARVEX]   (defaults: 25, 200, tvu, build/bin/Tarvex4)
set -u
ROUNDS=${1:-25}
FILES=${2:-200}
OTHER=${3:-tvu}
TARVEX=${4:-build/bin/Tarvex4}
WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/cfg" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" "$WORK/rootonly" && chmod 700 "$XDG_RUNTIME_DIR" "$WORK/rootonly"
changed=0; copies=0
for round in $(seq 1 "$ROUNDS"); do
  printf 'old secret\n' >"$WORK/rootonly/victim"; chmod 600 "$WORK/rootonly/victim"
  T="$WORK/tree"; rm -rf "$T"; mkdir -p "$T"
  for i in $(seq 1 "$FILES"); do printf 'old text %d\n' "$i" >"$T/f$i.txt"; done
  chown -R "$OTHER" "$T"
  # The other user swaps each file in turn for a link to the victim (a new link renamed over the name).
  su "$OTHER" -s /bin/sh -c "for i in \$(seq 1 $FILES); do ln -s '$WORK/rootonly/victim' '$T/.l\$i' && mv -T '$T/.l\$i' '$T/f\$i.txt'; done" &
  swapper=$!
  "$TARVEX" /silent /literal /searchtext old /replace /replacetext new /target same /backup "single bak" /folder "$T" >/dev/null 2>&1
  wait "$swapper"
  grep -q '^old secret$' "$WORK/rootonly/victim" || changed=$((changed + 1))
  n=$(grep -l 'old secret' "$T"/*.bak 2>/dev/null | wc -l)
  [ "$n" -gt 0 ] && copies=$((copies + 1))
done
echo "rounds $ROUNDS: the root-only file changed in $changed, a copy of its text left in the user's folder in $copies"
