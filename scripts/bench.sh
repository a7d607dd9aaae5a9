#!/usr/bin/env bash
# Builds the benchmarks in Release (build/release, without the kit's internal
# checks) and runs the whole set several times: the keyed-file kit against
# Berkeley DB, SQLite and LMDB (10,000, 100,000 and 1,000,000 keys; each
# peer at its fastest settings, all syncing at commit, every appended record
# durable on its own: the settings are printed first), printout against cat
# (100,000 + 100,000 records), software_db's start-up and qel sync against
# psql's \copy (100,000 + 100,000 records). Prints the median of every figure
# and of the kit's per-run ratio to each peer, one table per size, with the
# machine's load before and after.
#
#   bench.sh [--runs N] [--baseline REV] [--cpu N|none] [--sizes "N ..."] [--only "NAME ..."]
#            [--10m] [--growth]
#
#   --runs N        rounds (default 3)
#   --baseline REV  also builds commit REV (with this tree's benchmarks, in
#                   build/baseline) and runs it alternately with this tree
#                   in every round, so that both see the same load; its
#                   tables follow this tree's
#   --own-bench     builds REV with its own benchmarks instead: for a REV
#                   whose interfaces the benchmarks call have since changed
#   --cpu N         the core every benchmark is pinned to with taskset
#                   (default: the last one); "none" leaves them unpinned
#   --sizes "..."   key counts of the keyed benchmark
#   --only "..."    only these of keyed, printout, entry and sync
#   --10m           adds 10,000,000 keys to the keyed benchmark: up to 0.5 GB
#                   of disk under /tmp and 1.3 GB of memory (one engine at
#                   a time), and some 13 minutes more a round
#   --growth        instead of all that: the kit alone from 10,000 to
#                   10,000,000 keys (and software_db's start-up check from
#                   10,000 to 3,000,000 records), plotted with gnuplot into
#                   doc/keyed-growth.png (scripts/bench-growth.sh)
#   --quick         10,000 keys and records everywhere: checks the script
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=3 baseline="" ownbench=0 cpu=$(( $(nproc) - 1 )) sizes="10000 100000 1000000" growth=0
only="keyed printout entry sync"
records=100000 startups="100000 1000000"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --own-bench) ownbench=1; shift ;;
    --cpu) cpu=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --10m) sizes="$sizes 10000000"; shift ;;
    --growth) growth=1 only="keyed entry"; shift ;;
    --quick) sizes=10000 records=10000 startups=10000; shift ;;
    -h|--help|*) sed -n '2,33p' "$0" >&2; exit 2 ;;
  esac
done
targets=()
for bench in $only; do targets+=("${bench}_bench"); done
wanted() { [[ " $only " == *" $1 "* ]]; }

build() {  # source dir, build dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_TESTS=ON -DQEL_BENCH=ON \
    -DQEL_MAN=OFF -DQEL_FUZZ=OFF -DQEL_KIT_CHECKS=OFF >/dev/null
  cmake --build "$2" -j 8 --target "${targets[@]}" >/dev/null
}

builds=("$root/build/release")
names=(this)
build "$root" "$root/build/release"
[ "$growth" = 1 ] && exec bash "$root/scripts/bench-growth.sh" "$root/build/release" "$runs" "$cpu"
if [ -n "$baseline" ]; then
  src="$root/build/baseline-src"
  rm -rf "$src" && mkdir -p "$src"
  git archive "$baseline" | tar -x -C "$src"
  [ "$ownbench" = 1 ] || { rm -rf "$src/bench" && cp -r "$root/bench" "$src/bench"; }
  build "$src" "$root/build/baseline"
  builds+=("$root/build/baseline")
  names+=("$(git rev-parse --short "$baseline")")
fi

pin=()
[ "$cpu" != none ] && pin=(taskset -c "$cpu")
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)
if wanted keyed; then
  echo "Keyed benchmark settings:"
  "$root/build/release/bench/keyed/keyed_bench" --settings
fi

# Every figure becomes one line: build, table, row, column, value.
run_set() {  # build name, build dir
  local name=$1 dir=$2
  if wanted keyed; then
    "${pin[@]}" "$dir/bench/keyed/keyed_bench" --tsv $sizes |
      awk -F'\t' -v b="$name" '{ printf "%s\t%s keys\t%s\t%s\t%s\n", b, $2, $3, $4, $5 }' >>"$figures"
  fi
  if wanted printout; then
    "${pin[@]}" "$dir/bench/printout/printout_bench" "$records" |
      awk -v b="$name" -v n="$records" '/eight reports/ {
          r = $3; c = $(NF - 5); sub(/;$/, "", c)
          t = "printout " n "+" n " records"
          printf "%s\t%s\teight reports\tseconds\t%s\n", b, t, r
          printf "%s\t%s\tcat, same bytes\tseconds\t%s\n", b, t, c
          printf "%s\t%s\teight reports\tratio to cat\t%s\n", b, t, r / c }' >>"$figures"
  fi
  if wanted entry; then
    "${pin[@]}" "$dir/bench/entry/entry_bench" --startup-only $startups |
      awk -v b="$name" '/records \(/ { n = $1; next } /start-up/ {
          ms = $NF == "ms" ? $(NF - 1) : $NF; row = $0; sub(/^ +/, "", row); sub(/ +[0-9.]+ ms$/, "", row)
          printf "%s\tsoftware_db %s records\t%s\tms\t%s\n", b, n, row, ms }' >>"$figures"
  fi
  if wanted sync; then
    # The benchmark's own server runs on the same pinned core as qel sync.
    "${pin[@]}" "$dir/bench/sync/sync_bench" "$records" |
      awk -v b="$name" -v n="$records" '/ rows\/s/ {
          row = $0; sub(/ +[0-9.]+ s .*/, "", row)
          for (i = 1; i < NF; ++i) if ($(i + 1) == "s") { secs = $i; break }
          t = "sync " n "+" n " records"
          printf "%s\t%s\t%s\tseconds\t%s\n", b, t, row, secs
          if (match($0, /x[0-9.]+ of/)) printf "%s\t%s\t%s\tratio to psql\t%s\n", b, t, row, substr($0, RSTART + 1, RLENGTH - 4) }' >>"$figures"
  fi
}

for ((round = 1; round <= runs; ++round)); do
  for i in "${!builds[@]}"; do
    echo "round $round of $runs: ${names[$i]} (load $(load))" >&2
    run_set "${names[$i]}" "${builds[$i]}"
  done
done

echo "Medians of $runs rounds$([ -n "$baseline" ] && echo ", builds alternating"); pinned: ${pin[*]:-no}"
echo "load average (1, 5, 15 min) before: $load_before, after: $(load)"
# Per-run ratios kit / peer beside the figures; the order of first appearance
# is the order of the tables' rows and columns.
awk -F'\t' -v OFS='\t' '
  { print; key = $1 OFS $2 OFS $3
    if ($4 == "keyed kit") kit[key, ++kn[key]] = $5
    else if ($2 ~ /keys$/ && $3 != "peak MB") { peer[key, $4, ++pn[key, $4]] = $5; if (!((key, $4) in seen)) { seen[key, $4] = 1; order[++np] = key SUBSEP $4 } } }
  END { for (j = 1; j <= np; ++j) { split(order[j], part, SUBSEP)
          for (i = 1; i <= pn[part[1], part[2]]; ++i) if (peer[part[1], part[2], i] > 0)
            print part[1], "kit/" part[2], kit[part[1], i] / peer[part[1], part[2], i] } }' \
  "$figures" >"$figures.all"
# The median of every (build, table, row, column), printed as one table per
# build and table.
for name in "${names[@]}"; do
  awk -F'\t' -v b="$name" '
    $1 == b {
      if (!($2 in seen)) { seen[$2] = 1; tables[++nt] = $2 }
      if (!(($2, $3) in rowseen)) { rowseen[$2, $3] = 1; rows[$2, ++nr[$2]] = $3 }
      if (!(($2, $4) in colseen)) { colseen[$2, $4] = 1; cols[$2, ++nc[$2]] = $4 }
      k = $2 SUBSEP $3 SUBSEP $4; v[k, ++n[k]] = $5 + 0
    }
    function median(k,   i, j, t, m) {
      m = n[k]
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && v[k, j - 1] > v[k, j]; --j) { t = v[k, j]; v[k, j] = v[k, j - 1]; v[k, j - 1] = t }
      return m % 2 ? v[k, (m + 1) / 2] : (v[k, m / 2] + v[k, m / 2 + 1]) / 2
    }
    END {
      for (t = 1; t <= nt; ++t) {
        tb = tables[t]; printf "\n%s (build %s)\n%-34s", tb, b, ""
        for (c = 1; c <= nc[tb]; ++c) printf "%13s", substr(cols[tb, c], 1, 12)
        printf "\n"
        for (r = 1; r <= nr[tb]; ++r) {
          printf "%-34s", rows[tb, r]
          for (c = 1; c <= nc[tb]; ++c) {
            k = tb SUBSEP rows[tb, r] SUBSEP cols[tb, c]
            if (!(k in n)) printf "%13s", ""
            else { x = median(k)
              if (cols[tb, c] ~ /^kit\/|ratio/) printf "%13.2f", x
              else if (x >= 1000) printf "%13.0f", x
              else printf "%13.3f", x }
          }
          printf "\n"
        }
      }
    }' "$figures.all"
done
rm -f "$figures.all"
