#!/usr/bin/env bash
# XLSX reading beside openpyxl, in one run on one package: a worksheet of ROWS rows of five cells (a number, a
# fraction, an inline string, a Boolean, an inline string) that openpyxl writes in its write-only mode.
#
# Ours: build/bin/bench_xlsxread on that package (TARVEX_BENCH_XLSX): BM_XlsxLoad reads it into the workbook
# model, BM_XlsxConvert also writes the text and headers the converter answers with. openpyxl: load_workbook in
# read-only mode, every cell's value taken. Each side runs under /usr/bin/time for its peak resident memory
# (ours includes the package held in memory and the benchmark's second iteration; openpyxl streams and keeps no
# cells, so its peak is its floor). Prints a Markdown table: seconds, MB of worksheet XML per second, peak
# memory, and openpyxl's time over ours.
#
# Usage: bench/xlsx_compare.sh [ROWS] [BENCH]     (defaults: 1000000, build/bin/bench_xlsxread)
# Needs python3-openpyxl (Debian). WORK (default a temporary folder) keeps the package; KEEP=1 leaves it there.
set -euo pipefail

ROWS=${1:-1000000}
BENCH=${2:-build/bin/bench_xlsxread}
WORK=${WORK:-$(mktemp -d)}
mkdir -p "$WORK"
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$WORK"' EXIT
PY=/usr/bin/python3
$PY -c 'import openpyxl' 2>/dev/null || { echo "python3-openpyxl is missing" >&2; exit 2; }
[[ -x $BENCH ]] || { echo "no benchmark at $BENCH (build it first)" >&2; exit 2; }

PKG=$WORK/rows$ROWS.xlsx
if [[ ! -s $PKG ]]; then
  $PY - "$PKG" "$ROWS" <<'EOF'
import sys
from openpyxl import Workbook
path, rows = sys.argv[1], int(sys.argv[2])
wb = Workbook(write_only=True)
ws = wb.create_sheet("Big")
for r in range(rows):
    ws.append([r, r * 0.5, "text %d" % (r % 1000), r % 7 == 0, "row %d" % r])
wb.save(path)
EOF
fi

rss() { sed -n 's/.*Maximum resident set size (kbytes): //p' "$1"; }

TARVEX_BENCH_XLSX=$PKG /usr/bin/time -v "$BENCH" --benchmark_filter=BM_XlsxLoad --benchmark_format=json \
  >"$WORK/load.json" 2>"$WORK/load.time"
TARVEX_BENCH_XLSX=$PKG /usr/bin/time -v "$BENCH" --benchmark_filter=BM_XlsxConvert --benchmark_format=json \
  >"$WORK/convert.json" 2>"$WORK/convert.time"
/usr/bin/time -v $PY - "$PKG" >"$WORK/openpyxl.out" 2>"$WORK/openpyxl.time" <<'EOF'
import sys, time
from openpyxl import load_workbook
start = time.perf_counter()
wb = load_workbook(sys.argv[1], read_only=True)
cells = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        cells += sum(1 for v in row if v is not None)
print(cells, time.perf_counter() - start)
EOF

$PY - "$WORK" "$(rss "$WORK/load.time")" "$(rss "$WORK/convert.time")" "$(rss "$WORK/openpyxl.time")" "$ROWS" <<'EOF'
import json, sys
work, load_rss, conv_rss, py_rss, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
def bench(name):
    b = json.load(open("%s/%s.json" % (work, name)))["benchmarks"][0]
    return b["real_time"] / 1000.0, b["xml_MB"], b["peak_heap_MB"]
load_s, xml_mb, load_heap = bench("load")
conv_s, _, conv_heap = bench("convert")
cells, py_s = open(work + "/openpyxl.out").read().split()
py_s = float(py_s)
print("Worksheet of %s rows, %.1f MB of XML, %s cells\n" % (rows, xml_mb, cells))
print("| reader | seconds | MB/s of XML | peak heap MB | peak RSS MB | openpyxl time / ours |")
print("|---|---|---|---|---|---|")
print("| tarvex load (model) | %.2f | %.1f | %.0f | %.0f | %.1f |" % (load_s, xml_mb / load_s, load_heap, load_rss / 1024, py_s / load_s))
print("| tarvex convert (load + text) | %.2f | %.1f | %.0f | %.0f | %.1f |" % (conv_s, xml_mb / conv_s, conv_heap, conv_rss / 1024, py_s / conv_s))
print("| openpyxl read-only, values | %.2f | %.1f | - | %.0f | 1.0 |" % (py_s, xml_mb / py_s, py_rss / 1024))
EOF
