#!/usr/bin/env bash
# Search speed over files as they are stored, side by side with ripgrep and grep, one core each.
#
# Generates an English-like UTF-8 text of SIZE_MB megabytes (words, e-mail addresses, a few Latin-1 words with
# accents, a name list that the literal patterns look for), makes its Windows-1252 and UTF-16 LE copies, and
# times, for each pattern, `tvregex --count --format F --buffer B` for each B of BUFFERS (default "memory stream":
# the file loaded into a memory buffer, as the search workers load files up to their memory limit, and read
# through the forward reader's window, as they read larger files), `rg -j1 --count-matches` and `grep -c` (grep
# counts lines, not matches, and only runs on the UTF-8 copy; ripgrep gets -U where a pattern's \s may cross a
# line break). Prints a Markdown table: seconds, MB/s, our time over ripgrep's, and the counts.
#
# Usage: bench/search_compare.sh [SIZE_MB] [TVREGEX]     (defaults: 1024, build/bin/tvregex)
# Settings: BUFFERS, REPEAT, BEFORE (see below). Pin it to one core for steadier figures (taskset -c N).
# ripgrep is installed from Debian when it is missing (for this benchmark only). WORK (default a temporary
# folder) keeps the generated files; set KEEP=1 to leave them there for another run.
set -euo pipefail

SIZE_MB=${1:-1024}
TVREGEX=${2:-build/bin/tvregex}
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$WORK"' EXIT

if ! command -v rg >/dev/null; then
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends ripgrep >/dev/null
fi
[[ -x $TVREGEX ]] || { echo "no tvregex at $TVREGEX (build it first)" >&2; exit 2; }

UTF8=$WORK/text-utf8.txt
if [[ ! -s $UTF8 ]]; then
  python3 - "$UTF8" "$SIZE_MB" <<'EOF'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
rnd = random.Random(22)
common = ("the of and to in is was that for it with as his on be at by had not are but from or have an they which "
          "one you were her all she there would their we him been has when who will more no if out so said what up "
          "its about into than them can only other new some could time these two may then do first any my now "
          "such like our over man me even most made after also did many before must through back years where much "
          "your way well down should because each just those people how too little state good very make world "
          "still own see men work long get here between both life being under never day same another know while "
          "last might us great old year off come since against go came right used take three").split()
rare = ("Holmes Watson Lestrade Moriarty Hudson café größe straße naïve façade résumé Zürich Ångström "
        "déjà señor").split()
domains = ["example", "mail", "post", "uni", "corp"]
def line():
    words = []
    for _ in range(rnd.randint(4, 16)):
        r = rnd.random()
        if r < 0.004:
            words.append(rnd.choice(rare))
        elif r < 0.006:
            words.append("%s%d@%s.%s" % (rnd.choice(common), rnd.randint(1, 99), rnd.choice(domains),
                                         rnd.choice(["com", "org", "net"])))
        else:
            w = rnd.choice(common)
            words.append(w.capitalize() if rnd.random() < 0.05 else w)
    return " ".join(words) + rnd.choice([".", ",", "", ";"]) + "\n"
chunk = "".join(line() for _ in range(200000)).encode("utf-8")  # about 12 MB, repeated with fresh lines between
with open(path, "wb") as f:
    written = 0
    while written < size:
        part = chunk[: size - written]
        f.write(part)
        written += len(part)
        extra = "".join(line() for _ in range(100)).encode("utf-8")[: max(0, size - written)]
        f.write(extra)
        written += len(extra)
EOF
  iconv -f UTF-8 -t WINDOWS-1252 "$UTF8" >"$WORK/text-win1252.txt"
  iconv -f UTF-8 -t UTF-16LE "$UTF8" >"$WORK/text-utf16le.txt"
fi

PATTERNS=(
  'Moriarty'
  '(?i)moriarty'
  'Holmes|Watson|Lestrade|Moriarty|Hudson'
  '\w+@\w+\.\w+'
  '\w{5}\s+\w{5}\s+\w{5}'
)

# now and timed (the shortest of REPEAT runs, default 1).
source "$(dirname "$0")/timing.sh"

mb=$(echo "scale=1; $(stat -c %s "$UTF8") / 1048576" | bc -l)
echo "UTF-8 text: $mb MB ($(nproc --all) cores on the machine, one used by each tool; load average $(cut -d' ' -f1-3 /proc/loadavg); best of ${REPEAT:-1})"
echo
BUFFERS=${BUFFERS:-memory stream}
# BEFORE (a path) adds the times of another tvregex build, run beside the others, and its ratio to ripgrep.
BEFORE=${BEFORE:-}
if [[ -n $BEFORE ]]; then
  echo "| pattern | copy | buffer | before s | before / rg | tvregex s | MB/s | rg s | ratio | grep -c s | tvregex / rg / grep counts |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
else
  echo "| pattern | copy | buffer | tvregex s | MB/s | rg s | ratio | grep -c s | tvregex / rg / grep counts |"
  echo "|---|---|---|---|---|---|---|---|---|"
fi
for pattern in "${PATTERNS[@]}"; do
  for copy in utf8 win1252 utf16le; do
    file=$WORK/text-$copy.txt
    case $copy in
      utf8) rgenc=() ;;
      win1252) rgenc=(-E windows-1252) ;;
      utf16le) rgenc=(-E utf-16le) ;;
    esac
    # ripgrep matches within a line unless told otherwise: \s+ may cross line breaks in ours.
    rgmulti=()
    [[ $pattern == *'\s'* ]] && rgmulti=(-U)
    timed rg rg -j1 --count-matches "${rgmulti[@]}" "${rgenc[@]}" -e "$pattern" "$file"
    grep_s=- grep_out=-
    if [[ $copy == utf8 ]]; then
      gpattern=$pattern gflags=(-P)
      timed grep env LC_ALL=C.UTF-8 grep -c "${gflags[@]}" -e "$gpattern" "$file"
    fi
    size=$(stat -c %s "$file")
    for buffer in $BUFFERS; do
      timed tv "$TVREGEX" --count --format "$copy" --buffer "$buffer" "$pattern" "$file"
      rate=$(echo "scale=0; $size / 1048576 / $tv_s" | bc -l 2>/dev/null || echo -)
      ratio=$(echo "scale=2; $tv_s / $rg_s" | bc -l 2>/dev/null || echo -)
      before=
      if [[ -n $BEFORE ]]; then
        timed old "$BEFORE" --count --format "$copy" --buffer "$buffer" "$pattern" "$file"
        [[ $old_out == "$tv_out" ]] || old_s="$old_s (count $old_out)"
        before=" ${old_s} | $(echo "scale=2; ${old_s%% *} / $rg_s" | bc -l 2>/dev/null || echo -) |"
      fi
      echo "| \`$pattern\` | $copy | $buffer |$before $tv_s | $rate | $rg_s | $ratio | $grep_s | $tv_out / $rg_out / $grep_out |"
    done
  done
done
