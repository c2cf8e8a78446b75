#!/usr/bin/env bash
# Prints the path of a real C corpus: the .c files of the Linux 6.1 sources concatenated in path order and cut at
# the last line end within SIZE_MB megabytes (default 200; all of them make about 600), made once into a cache
# folder outside the checkout and reused. The source tree is taken from LINUX_SRC (default
# /work/corpus/linux-source-6.1 when present), else from the Debian package linux-source-6.1, which is
# installed and extracted into the cache folder when missing. Nothing here is ever committed.
#
# Usage: bench/linux_corpus.sh      (settings: SIZE_MB; CACHE, default ~/.cache/tarvex4-bench; LINUX_SRC)
set -euo pipefail

CACHE=${CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvex4-bench}
SIZE_MB=${SIZE_MB:-200}
OUT=$CACHE/linux-6.1-c-$SIZE_MB.txt
mkdir -p "$CACHE"
if [[ -s $OUT ]]; then
  echo "$OUT"
  exit 0
fi

SRC=${LINUX_SRC:-}
if [[ -z $SRC ]]; then
  if [[ -d /work/corpus/linux-source-6.1 ]]; then
    SRC=/work/corpus/linux-source-6.1
  else
    SRC=$CACHE/linux-source-6.1
  fi
fi
if [[ ! -d $SRC ]]; then
  tarball=$(ls /usr/src/linux-source-6.1.tar.* 2>/dev/null | head -n1 || true)
  if [[ -z $tarball ]]; then
    echo "installing linux-source-6.1 (Debian) for the corpus" >&2
    apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends linux-source-6.1 >/dev/null
    tarball=$(ls /usr/src/linux-source-6.1.tar.* | head -n1)
  fi
  echo "extracting $tarball into $CACHE" >&2
  tar -xaf "$tarball" -C "$CACHE"
  SRC=$CACHE/linux-source-6.1
fi

# Sorted by path, so every machine concatenates the same bytes in the same order.
tmp=$(mktemp "$CACHE/linux-6.1-c.XXXXXX")
trap 'rm -f "$tmp"' EXIT
(cd "$SRC" && find . -type f -name '*.c' -print0 | LC_ALL=C sort -z | xargs -0 cat) |
  python3 -c '
import sys
data = sys.stdin.buffer.read(int(sys.argv[1]) << 20)
if len(data) == int(sys.argv[1]) << 20:
    data = data[: data.rfind(b"\n") + 1]
sys.stdout.buffer.write(data)
sys.stdin.buffer.read()' "$SIZE_MB" >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$OUT"
trap - EXIT
echo "$OUT"
