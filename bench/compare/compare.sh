#!/usr/bin/env bash
# Times qesta's whole run against the majority-rule consensus of RAxML 8 and
# IQ-TREE 2 and against cat reading the same bytes, on one generated sample.
# The peers get the pooled trees as Newick (converted beforehand, not timed).
# Prints the median wall time and peak memory of each tool and the ratios.
# usage: bench/compare/compare.sh [FILES TREES TAXA SPREAD REPS]   (default 2 20000 123 5 5)
# PEERS=0 skips RAxML and IQ-TREE (qesta and cat only).
set -euo pipefail
files=${1:-2}; trees=${2:-20000}; taxa=${3:-123}; spread=${4:-5}; reps=${5:-5}
peers=${PEERS:-1}
. "$(dirname "$0")/../workspace.sh" qesta generate_trees

"$build/bench/generate_trees" --files "$files" --trees "$trees" --taxa "$taxa" --spread "$spread" --prefix sample
bytes=$(cat sample*.t | wc -c)
echo "sample: $files files x $trees trees x $taxa taxa, spread $spread; $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }') MB of NEXUS; $reps runs each"

raxml=$(command -v raxmlHPC-PTHREADS-AVX || true)
iqtree=$(command -v iqtree2 || true)
if [ "$peers" = 1 ] && { [ -z "$raxml" ] || [ -z "$iqtree" ]; } && [ "$(id -u)" = 0 ]; then
  (apt-get install -y raxml iqtree >/dev/null 2>&1) || echo "note: could not install raxml/iqtree"
  raxml=$(command -v raxmlHPC-PTHREADS-AVX || true)
  iqtree=$(command -v iqtree2 || true)
fi
if [ "$peers" = 1 ]; then
  for f in sample*.t; do /usr/bin/python3 "$root/bench/compare/nexus_to_newick.py" "$f" "${f%.t}.nwk"; done
  cat sample*.nwk > pooled.nwk
fi

# run NAME COMMAND...: runs the command reps times (after one untimed run that
# warms the page cache); records the median wall time (nanosecond clock) and
# the median peak memory (/usr/bin/time).
declare -A wall mem
run() {
  local name=$1; shift
  : > times
  rm -rf out && mkdir out
  "$@" >/dev/null 2>&1 || true
  for ((i = 0; i < reps; ++i)); do
    rm -rf out && mkdir out
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o time.one "$@" >/dev/null 2>&1 || { echo "note: $name failed"; cat time.one; }
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 )) $(tail -n 1 time.one)" >> times
  done
  wall[$name]=$(sort -n -k1,1 times | awk '{ a[NR] = $1 } END { printf "%.4f", a[int((NR + 1) / 2)] / 1e6 }')
  mem[$name]=$(sort -n -k2,2 times | awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }')
  printf "%-16s median %9.3f s   peak %9d KB\n" "$name" "${wall[$name]}" "${mem[$name]}"
}

# A list file names two or more tree files.
input=(--listfile sample.txt)
[ "$files" -gt 1 ] || input=(--treefile sample1.t)
run cat cat sample*.t
run qesta "$build/qesta" "${input[@]}" --outfile out/q
run qesta-details "$build/qesta" "${input[@]}" --outfile out/q --details
if [ "$peers" = 1 ] && [ -n "$raxml" ]; then
  run raxml "$raxml" -T 2 -J MR -z pooled.nwk -m GTRCAT -n x -w "$work/out"
else
  echo "note: RAxML 8 (raxmlHPC-PTHREADS-AVX) skipped"
fi
if [ "$peers" = 1 ] && [ -n "$iqtree" ]; then
  run iqtree "$iqtree" -t pooled.nwk -con -minsup 0.5 -pre out/iq -redo
else
  echo "note: IQ-TREE 2 (iqtree2) skipped"
fi

# ratio A B [DECIMALS]
ratio() { awk -v a="$1" -v b="$2" -v d="${3:-1}" 'BEGIN { if (b > 0) printf "%." d "f", a / b; else printf "inf" }'; }
echo
echo "peak memory per input byte: qesta $(awk -v m="${mem[qesta]}" -v b="$bytes" 'BEGIN { printf "%.2f", m * 1024 / b }')"
echo "qesta / cat time:            $(ratio "${wall[qesta]}" "${wall[cat]}")   (goal: at most 15)"
if [ -n "${wall[raxml]:-}" ]; then
  echo "raxml / qesta time:          $(ratio "${wall[raxml]}" "${wall[qesta]}")   (goal: at least 10)"
  echo "raxml / qesta-details time:  $(ratio "${wall[raxml]}" "${wall[qesta-details]}")   (goal: above 1)"
  echo "raxml / qesta peak memory:   $(ratio "${mem[raxml]}" "${mem[qesta]}" 3)   (goal: above 1)"
fi
if [ -n "${wall[iqtree]:-}" ]; then
  echo "iqtree / qesta time:         $(ratio "${wall[iqtree]}" "${wall[qesta]}")   (goal: at least 30)"
  echo "iqtree / qesta peak memory:  $(ratio "${mem[iqtree]}" "${mem[qesta]}" 3)   (goal: above 1)"
fi
