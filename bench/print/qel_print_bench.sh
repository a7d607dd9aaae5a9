#!/usr/bin/env bash
# qel print --pdf over the printed output of all eight reports at N hardware
# and N software records (default 100,000 each; the data and the reports come
# from printout_bench), its time and peak memory, and for scale the time
# pdftotext takes to read the PDF back. Medians of RUNS runs (default 3).
#
#   bench/print/qel_print_bench.sh [BUILD_DIR] [N] [RUNS]
set -euo pipefail
build=${1:-build/main}
count=${2:-100000}
runs=${3:-3}
work=$(mktemp -d /tmp/qel_print_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

"$build/bench/printout/printout_bench" --keep-printed "$work/LPT1" "$count" > /dev/null
echo "printed output of the eight reports at $count+$count records: $(stat -c %s "$work/LPT1") bytes"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One timed run: "<seconds> <peak RSS in kB>".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
  cat "$work/time"
}

: > "$work/pdf"
: > "$work/text"
for ((i = 0; i < runs; i++)); do
  timed "$build/qel/qel" print --pdf "$work/LPT1" -o "$work/out.pdf" >> "$work/pdf"
  timed pdftotext -layout "$work/out.pdf" "$work/out.txt" >> "$work/text"
done
pages=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ { print $2 }')
pdf_s=$(cut -d' ' -f1 "$work/pdf" | median)
pdf_kb=$(cut -d' ' -f2 "$work/pdf" | median)
text_s=$(cut -d' ' -f1 "$work/text" | median)
echo "qel print --pdf: $pdf_s s, peak RSS $pdf_kb kB; $pages pages, $(stat -c %s "$work/out.pdf") bytes"
echo "pdftotext -layout over the PDF: $text_s s (ratio qel print / pdftotext $(awk -v a="$pdf_s" -v b="$text_s" 'BEGIN { printf "%.2f", a / b }'))"
