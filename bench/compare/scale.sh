#!/usr/bin/env bash
# Scale check: qesta's whole run on generated samples of growing size, with the
# wall time and peak memory of each per megabyte of input, so that growth with
# the number of trees and of taxa shows.
# usage: bench/compare/scale.sh [SPREAD REPS]   (default 5 3)
set -euo pipefail
spread=${1:-5}; reps=${2:-3}
. "$(dirname "$0")/../workspace.sh" qesta generate_trees

printf "%-28s %9s %9s %10s %12s %12s\n" "sample" "MB" "median s" "peak MB" "s per MB" "peak per MB"
# FILES TREES TAXA
for size in "2 20000 123" "4 20000 123" "1 5000 1000"; do
  read -r files trees taxa <<<"$size"
  rm -f sample*
  "$build/bench/generate_trees" --files "$files" --trees "$trees" --taxa "$taxa" --spread "$spread" --prefix sample
  input=(--listfile sample.txt)
  [ "$files" -gt 1 ] || input=(--treefile sample1.t)
  bytes=$(cat sample*.t | wc -c)
  "$build/qesta" "${input[@]}" --outfile out >/dev/null  # warms the page cache
  : > times
  for ((i = 0; i < reps; ++i)); do
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o time.one "$build/qesta" "${input[@]}" --outfile out >/dev/null
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(tail -n 1 time.one)" >> times
  done
  sort -n -k1,1 times | awk -v b="$bytes" -v name="$files x $trees trees x $taxa taxa" '
    { t[NR] = $1; m[NR] = $2 }
    END { mid = int((NR + 1) / 2); mb = b / 1048576; s = t[mid] / 1e6; peak = m[mid] / 1024
          printf "%-28s %9.1f %9.3f %10.1f %12.4f %12.3f\n", name, mb, s, peak, s / mb, peak / mb }'
done
