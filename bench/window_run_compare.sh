#!/usr/bin/env bash
# A search over the Linux source tree run from the main window against the same action run windowless, in one run.
#
# Corpus: the Linux 6.1 source tree of the Debian package linux-source-6.1, from CORPUS (default
# /work/corpus/linux-source-6.1 when it exists, else /usr/src/linux-source-6.1 or the package's tarball extracted
# into CACHE, the package installed when missing). The action: a literal search of SEARCH (default GFP_KERNEL, about
# 40,000 matched lines in 14,000 files) with line contexts and line numbers, as the sample action has it.
#
# Each of ROUNDS rounds (default 5, after one untimed warm-up of each) runs, in an order that alternates:
#   windowless  Tarvex4 /silent ACTION /preview /folderrecurse CORPUS /save FILE utf8, the whole process timed;
#   window      build/bin/bench_window_run_corpus ACTION CORPUS: the main window with its panels, the preview
#               command given once the window stands, timed from the command to the first match in the results
#               view (first), to the run's end (run) and to the finished results shown (shown); the window's
#               start (start) is reported apart and is no part of the run's time.
# Prints the median of each figure, the window's run (shown) over the windowless run, and the counts.
# Settings: ROUNDS, SEARCH, CORPUS, CACHE (default ~/.cache/tarvex4-bench), PLATFORM (offscreen, the default, or
# xvfb: the window on a virtual X display through xvfb-run). Settings, caches and runtime folders are a temporary
# folder's. Run it pinned as the other benchmarks are: tvb bench/window_run_compare.sh (cores 2-7).
#
# Usage: bench/window_run_compare.sh [BUILD_BIN]      (default build/bin: Tarvex4 and bench_window_run_corpus)
set -euo pipefail

BIN=$(realpath "${1:-build/bin}")
T4=$BIN/Tarvex4
PROBE=$BIN/bench_window_run_corpus
ROUNDS=${ROUNDS:-5}
SEARCH=${SEARCH:-GFP_KERNEL}
PLATFORM=${PLATFORM:-offscreen}
CACHE=${CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex4-bench}
for p in "$T4" "$PROBE"; do [[ -x $p ]] || { echo "no $p (build it first)" >&2; exit 2; }; done

TREE=${CORPUS:-}
if [[ -z $TREE ]]; then
  for d in /work/corpus/linux-source-6.1 /usr/src/linux-source-6.1 "$CACHE/linux-source-6.1"; do
    [[ -d $d ]] && { TREE=$d; break; }
  done
fi
if [[ -z $TREE ]]; then
  [[ -f /usr/src/linux-source-6.1.tar.xz ]] ||
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends linux-source-6.1 >/dev/null
  mkdir -p "$CACHE"
  tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$CACHE"
  TREE=$CACHE/linux-source-6.1
fi
TREE=$(realpath "$TREE")

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_DATA_HOME=$WORK/data
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The action lies outside the tree it searches.
cat >"$WORK/search.tva" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<tvr:tarvex xmlns:tvr="urn:velmora:tarvex:4.2" version="4.2">
	<actionfile>
		<action actiontype="search" collectsort="alpha inc" searchtype="literal" concurrent="1" targettype="none">
			<searchtext>$SEARCH</searchtext>
			<sectioning sectiontype="whole file"/>
			<context contexttype="line" numbering="1" extra="context"/>
		</action>
	</actionfile>
</tvr:tarvex>
EOF

now_ms() { echo $(($(date +%s%N) / 1000000)); }

windowless() {  # prints the milliseconds of one windowless run
  local t0 t1
  t0=$(now_ms)
  "$T4" /silent "$WORK/search.tva" /preview /folderrecurse "$TREE" /save "$WORK/silent.txt" utf8 >/dev/null
  t1=$(now_ms)
  echo $((t1 - t0))
}

window() {  # prints the probe's line of figures
  if [[ $PLATFORM == xvfb ]]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a "$PROBE" "$WORK/search.tva" "$TREE"
  else
    QT_QPA_PLATFORM=offscreen "$PROBE" "$WORK/search.tva" "$TREE"
  fi
}

field() { sed -n "s/.*\\b$1=\\([-0-9.]*\\).*/\\1/p" <<<"$2"; }

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

windowless >/dev/null
window >/dev/null
: >"$WORK/silent.ms"
: >"$WORK/window.lines"
for ((r = 0; r < ROUNDS; ++r)); do
  if ((r % 2 == 0)); then
    windowless >>"$WORK/silent.ms"
    window >>"$WORK/window.lines"
  else
    window >>"$WORK/window.lines"
    windowless >>"$WORK/silent.ms"
  fi
done

silent=$(median <"$WORK/silent.ms")
declare -A med
for f in start_ms first_ms run_ms shown_ms; do
  med[$f]=$(while read -r line; do field "$f" "$line"; done <"$WORK/window.lines" | median)
done
last=$(tail -n1 "$WORK/window.lines")
echo "Search of $SEARCH over $TREE, $ROUNDS rounds (medians, milliseconds; platform $PLATFORM)"
printf '%-44s %10s\n' "windowless run (whole process)" "$silent"
printf '%-44s %10s\n' "window: command to results shown" "${med[shown_ms]}"
printf '%-44s %10s\n' "window: command to run over" "${med[run_ms]}"
printf '%-44s %10s\n' "window: command to first match shown" "${med[first_ms]}"
printf '%-44s %10s\n' "window: start (not part of the run)" "${med[start_ms]}"
printf '%-44s %10s\n' "ratio window / windowless" "$(awk -v a="${med[shown_ms]}" -v b="$silent" 'BEGIN {printf "%.2f", a / b}')"
echo "window shows $(field files "$last") files, $(field matches "$last") matches;" \
  "windowless saved $(wc -l <"$WORK/silent.txt") lines"
echo "rounds (windowless ms):" $(cat "$WORK/silent.ms")
echo "rounds (window):"
cat "$WORK/window.lines"
