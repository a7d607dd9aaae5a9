#!/usr/bin/env bash
# How the keyed-file kit grows: inserts, finds, the ordered scan and peak
# memory from 10,000 to 10,000,000 keys (keyed_bench, the kit alone at its
# one setting), and software_db's start-up check after an unclean end (the
# data file checked, the three indexes rebuilt) from 10,000 to 3,000,000
# records (3,000,000 at most: the benchmark holds the records it seeds in
# memory, 3 GB at that size). Medians of the rounds go to
# doc/keyed-growth.tsv and are plotted with gnuplot into
# doc/keyed-growth.png. Called by scripts/bench.sh --growth, which builds
# the benchmarks first.
#
#   bench-growth.sh RELEASE_BUILD_DIR RUNS CPU|none
#
# 10,000,000 keys take some 0.5 GB of disk under /tmp and 1.3 GB of
# memory; a round takes about 3 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1 runs=$2 cpu=$3
keys="10000 30000 100000 300000 1000000 3000000 10000000"
startups="10000 30000 100000 300000 1000000 3000000"
pin=()
[ "$cpu" != none ] && pin=(taskset -c "$cpu")
command -v gnuplot >/dev/null || { echo "bench-growth: gnuplot is missing (scripts/setup-deps.sh)" >&2; exit 1; }

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
# Every figure becomes one line: size, figure, value.
for ((round = 1; round <= runs; ++round)); do
  echo "growth round $round of $runs (load $(cut -d' ' -f1-3 /proc/loadavg))" >&2
  for n in $keys; do
    QEL_BENCH_ONLY="keyed kit" "${pin[@]}" "$dir/bench/keyed/keyed_bench" --tsv --fastest-only "$n" |
      awk -F'\t' '$3 == "peak MB" { print $2 "\tpeak MB\t" $5; next }
                  { print $2 "\t" $3 " ns\t" 1e9 / $5 }' >>"$figures"
  done
  "${pin[@]}" "$dir/bench/entry/entry_bench" --startup-only $startups |
    awk '/records \(/ { n = $1 } /unclean end/ { print n "\tstart-up check ms\t" $(NF - 1) }' >>"$figures"
done

# One row per size, one column per figure: the median of the rounds.
out=doc/keyed-growth.tsv
awk -F'\t' '
  { if (!($2 in seen)) { seen[$2] = 1; cols[++nc] = $2 }
    if (!($1 in sized)) { sized[$1] = 1; sizes[++ns] = $1 }
    k = $1 SUBSEP $2; v[k, ++n[k]] = $3 }
  function median(k,   i, j, t, m) {
    m = n[k]
    for (i = 2; i <= m; ++i) for (j = i; j > 1 && v[k, j - 1] > v[k, j]; --j) { t = v[k, j]; v[k, j] = v[k, j - 1]; v[k, j - 1] = t }
    return m % 2 ? v[k, (m + 1) / 2] : (v[k, m / 2] + v[k, m / 2 + 1]) / 2
  }
  END {
    printf "keys"; for (c = 1; c <= nc; ++c) printf "\t%s", cols[c]; printf "\n"
    for (s = 1; s <= ns; ++s) {
      printf "%s", sizes[s]
      for (c = 1; c <= nc; ++c) { k = sizes[s] SUBSEP cols[c]; if (k in n) printf "\t%.4g", median(k); else printf "\t?" }
      printf "\n"
    }
  }' "$figures" >"$out"
cat "$out"

column() { head -1 "$out" | tr '\t' '\n' | grep -nx "$1" | cut -d: -f1; }
gnuplot <<EOF
set terminal pngcairo size 1100,480 font "DejaVu Sans,10"
set output "doc/keyed-growth.png"
set datafile separator "\t"
set datafile missing "?"
set key autotitle columnheader top left
set logscale xy
set xlabel "keys (records for the start-up check)"
set grid
set multiplot layout 1,2 title "keyed-file kit: growth, medians of $runs rounds on one core"
set title "time per operation"
set ylabel "ns"
plot "$out" using 1:$(column "insert ns") with linespoints, \
     "" using 1:$(column "find present ns") with linespoints, \
     "" using 1:$(column "find absent ns") with linespoints, \
     "" using 1:$(column "ordered scan ns") with linespoints
set title "memory and start-up"
set ylabel "MB (peak) / ms (start-up check)"
plot "$out" using 1:$(column "peak MB") with linespoints, \
     "" using 1:$(column "start-up check ms") with linespoints
unset multiplot
EOF
echo "wrote $out and doc/keyed-growth.png"
