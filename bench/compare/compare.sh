#!/usr/bin/env bash
# Times qesta's whole run (plain and with --details) against the majority-rule
# consensus of RAxML 8 and IQ-TREE 2 and against cat reading the same bytes.
# usage: bench/compare/compare.sh real|loci|taxa|all [REPS]            (default REPS 5)
#        bench/compare/compare.sh [FILES TREES TAXA SPREAD REPS]     (default 2 20000 123 5 5)
#   real  the MrBayes sample of two loci (shared/bench-data/mrbayes-sceloporus,
#         2 x 20,001 trees of 123 taxa), and the same two files twice each as
#         four copies (80,004 trees against 40,002);
#   loci  40 taxa as 50 loci x 1,000 trees, 500 x 100 and 5,000 x 10, each
#         locus drawn around its own base tree (the species tree after a few
#         NNI moves); qesta and cat only;
#   taxa  1,000 taxa, rooted (qesta --rooted), 2 files x 1,000 trees;
#   all   the three in one run;
#   else  one sample drawn around one base tree (generate_trees), as given.
# Every tool runs once untimed (to warm the page cache), then REPS times;
# printed are the median wall time, CPU time and peak memory of each (qesta
# runs on every core, and on one as qesta-1; RAxML runs on 2), and the ratios.
# The peers get the pooled trees as Newick (converted beforehand, not timed)
# and run PEER_REPS times (default 1, as IQ-TREE alone takes 13 to 30 s a run
# on the real sample); PEERS=0 skips them. They are installed with apt-get when
# missing and root. BENCH_DATA is the folder of the real sample (default
# shared/bench-data beside the repository).
set -euo pipefail
case ${1:-} in
  real | loci | taxa | all) mode=$1; reps=${2:-5} ;;
  *) mode=generated; files=${1:-2}; trees=${2:-20000}; taxa=${3:-123}; spread=${4:-5}; reps=${5:-5} ;;
esac
peers=${PEERS:-1}
peer_reps=${PEER_REPS:-1}
start_all=$(date +%s%N)
. "$(dirname "$0")/../workspace.sh" qesta generate_trees
data=${BENCH_DATA:-$root/../shared/bench-data}/mrbayes-sceloporus

raxml=$(command -v raxmlHPC-PTHREADS-AVX || true)
iqtree=$(command -v iqtree2 || true)
if [ "$peers" = 1 ] && [ "$mode" != loci ] && { [ -z "$raxml" ] || [ -z "$iqtree" ]; } && [ "$(id -u)" = 0 ]; then
  (apt-get install -y raxml iqtree >/dev/null 2>&1) || echo "note: could not install raxml/iqtree"
  raxml=$(command -v raxmlHPC-PTHREADS-AVX || true)
  iqtree=$(command -v iqtree2 || true)
fi

# Figures by "workload/tool"; workloads in order, each with its tools and a
# description.
declare -A wall cpu mem runs tools about
workloads=()

# workload NAME DESCRIPTION: the runs that follow belong to NAME.
workload() {
  current=$1
  workloads+=("$1")
  tools[$1]=""
  about[$1]=$2
  echo "== $1: $2"
}

# median COLUMN: the median of that column of run.times.
median() { sort -g -k"$1","$1" run.times | awk -v c="$1" '{ a[NR] = $c } END { print a[int((NR + 1) / 2)] }'; }

# run TOOL REPS COMMAND...: runs the command REPS times (after one untimed
# run); records the medians of the wall time (nanosecond clock), of the CPU
# time (user and system) and of the peak memory (/usr/bin/time).
run() {
  local tool=$1 n=$2 key="$current/$1"; shift 2
  : > run.times
  rm -rf out && mkdir out
  "$@" >/dev/null 2>&1 || true
  for ((i = 0; i < n; ++i)); do
    rm -rf out && mkdir out
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o time.one "$@" >/dev/null 2>&1 || { echo "note: $tool failed"; cat time.one; }
    end=$(date +%s%N)
    tail -n 1 time.one | awk -v ns="$((end - start))" '{ printf "%.4f %.2f %d\n", ns / 1e9, $2 + $3, $1 }' >> run.times
  done
  wall[$key]=$(median 1)
  cpu[$key]=$(median 2)
  mem[$key]=$(median 3)
  runs[$key]=$n
  tools[$current]+=" $tool"
  figures "$tool"
}

# figures TOOL: one line of the figures of the current workload's TOOL.
figures() {
  local key="$current/$1"
  printf "  %-14s %2d runs  %9.3f s  %8.2f s CPU  %9.1f MB\n" "$1" "${runs[$key]}" "${wall[$key]}" "${cpu[$key]}" \
    "$(mb "${mem[$key]}")"
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# qesta_runs INPUT...: qesta plain (on every core, and with --threads 1 as
# qesta-1) and with --details on the input options, and cat of the tree files
# that the list file or tree file names.
qesta_runs() {
  local listed
  if [ "$1" = --listfile ]; then mapfile -t listed < "$2"; else listed=("$2"); fi
  run cat "$reps" cat "${listed[@]}"
  run qesta "$reps" "$build/qesta" "$@" --outfile out/q
  run qesta-1 "$reps" "$build/qesta" "$@" --outfile out/q --threads 1
  run qesta-details "$reps" "$build/qesta" "$@" --outfile out/q --details
}

# peer_runs TREEFILE...: RAxML and IQ-TREE on the trees of the files, pooled as Newick.
peer_runs() {
  [ "$peers" = 1 ] || return 0
  local f
  for f in "$@"; do /usr/bin/python3 "$root/bench/compare/nexus_to_newick.py" "$f" "${f%.t}.nwk"; done
  for f in "$@"; do cat "${f%.t}.nwk"; done > pooled.nwk
  if [ -n "$raxml" ]; then
    run raxml "$peer_reps" "$raxml" -T 2 -J MR -z pooled.nwk -m GTRCAT -n x -w "$PWD/out"
  else
    echo "  note: RAxML 8 (raxmlHPC-PTHREADS-AVX) skipped"
  fi
  if [ -n "$iqtree" ]; then
    run iqtree "$peer_reps" "$iqtree" -t pooled.nwk -con -minsup 0.5 -pre out/iq -redo
  else
    echo "  note: IQ-TREE 2 (iqtree2) skipped"
  fi
}

# size FILE...: megabytes of the files.
size() { cat "$@" | wc -c | awk '{ printf "%.1f MB", $1 / 1048576 }'; }

real_sample() {
  local l
  [ -r "$data/locus1.t.gz" ] || { echo "no real sample in $data (BENCH_DATA)"; exit 1; }
  for l in 1 2; do
    zcat "$data/locus$l.t.gz" > "locus$l.t"
    cp "locus$l.t" "copy$l.t"
  done
  printf "%s\n" locus1.t locus2.t > real2.txt
  printf "%s\n" locus1.t locus2.t copy1.t copy2.t > real4.txt
  workload real "MrBayes, 2 files x 20,001 trees, 123 taxa, $(size locus1.t locus2.t)"
  qesta_runs --listfile real2.txt
  peer_runs locus1.t locus2.t
  workload real-x4 "the same two files twice each, 4 files x 20,001 trees, $(size locus*.t copy*.t)"
  qesta_runs --listfile real4.txt
}

loci_samples() {
  local size loci trees
  for size in "50 1000" "500 100" "5000 10"; do
    read -r loci trees <<<"$size"
    mkdir "loci$loci" && cd "loci$loci"
    "$build/bench/generate_trees" --files "$loci" --trees "$trees" --taxa 40 --spread 3 --locus-nni 3 --prefix locus
    workload "loci-${loci}x$trees" "$loci loci x $trees trees, 40 taxa, each locus around its own base tree, $(size locus*.t)"
    qesta_runs --listfile locus.txt
    cd ..
  done
}

taxa_sample() {
  "$build/bench/generate_trees" --files 2 --trees 1000 --taxa 1000 --spread 10 --rooted --prefix rooted
  workload taxa-1000 "rooted, 2 files x 1,000 trees, 1,000 taxa, $(size rooted*.t)"
  qesta_runs --listfile rooted.txt --rooted
  peer_runs rooted*.t
}

generated_sample() {
  "$build/bench/generate_trees" --files "$files" --trees "$trees" --taxa "$taxa" --spread "$spread" --prefix sample
  workload generated "$files files x $trees trees x $taxa taxa, spread $spread, $(size sample*.t)"
  if [ "$files" -gt 1 ]; then qesta_runs --listfile sample.txt; else qesta_runs --treefile sample1.t; fi
  peer_runs sample*.t
}

echo "qesta and cat: median of $reps runs (REPS), after one warm-up run"
if [ "$peers" = 1 ]; then
  echo "RAxML 8 and IQ-TREE 2: median of $peer_reps run(s) (PEER_REPS), after one warm-up run: REPS of them would take"
  echo "most of the wall time (IQ-TREE alone runs 13 to 30 s on the real sample)"
else
  echo "RAxML 8 and IQ-TREE 2 skipped (PEERS=0)"
fi
case $mode in
  real) real_sample ;;
  loci) loci_samples ;;
  taxa) taxa_sample ;;
  all) real_sample; loci_samples; taxa_sample ;;
  generated) generated_sample ;;
esac

# ratios FIGURE NAME A B...: the ratios NAME of FIGURE (wall, cpu or mem)
# A / B of workload/tool keys, on one line; those with a figure missing are
# left out, "-" when B is 0 (CPU times under the 0.01 s of /usr/bin/time).
ratios() {
  local -n figure=$1
  local line=""
  shift
  while [ $# -ge 3 ]; do
    if [ -n "${figure[$2]:-}" ] && [ -n "${figure[$3]:-}" ]; then
      line+=$(awk -v n="$1" -v a="${figure[$2]}" -v b="${figure[$3]}" \
        'BEGIN { if (b > 0) printf "  %s %.2f", n, a / b; else printf "  %s -", n }')
    fi
    shift 3
  done
  echo "$line"
}

# tool_ratios FIGURE: the ratios of the current workload's tools.
tool_ratios() {
  local w=$current
  ratios "$1" raxml/qesta "$w/raxml" "$w/qesta" iqtree/qesta "$w/iqtree" "$w/qesta" \
    raxml/qesta-1 "$w/raxml" "$w/qesta-1" iqtree/qesta-1 "$w/iqtree" "$w/qesta-1" qesta/cat "$w/qesta" "$w/cat" \
    "qesta --details/qesta" "$w/qesta-details" "$w/qesta"
}

declare -A label=([wall]="wall:" [cpu]="CPU: " [mem]="peak:")
echo
echo "== every figure: median wall time, CPU time (user and system) and peak memory"
for current in "${workloads[@]}"; do
  echo "$current: ${about[$current]}"
  for tool in ${tools[$current]}; do figures "$tool"; done
  for f in wall cpu mem; do echo "  ${label[$f]}$(tool_ratios "$f")"; done
done
if [ -n "${wall[real-x4/qesta]:-}" ]; then
  echo "4 files against 2 (80,004 trees against 40,002):"
  for f in wall cpu mem; do
    echo "  ${label[$f]}$(ratios "$f" qesta real-x4/qesta real/qesta "qesta --details" real-x4/qesta-details real/qesta-details \
      cat real-x4/cat real/cat)"
  done
fi
if [ -n "${wall[loci-5000x10/qesta]:-}" ]; then
  echo "qesta on many loci, against 50 x 1,000:"
  for f in wall cpu mem; do
    echo "  ${label[$f]}$(ratios "$f" 500x100/50x1000 loci-500x100/qesta loci-50x1000/qesta \
      5000x10/50x1000 loci-5000x10/qesta loci-50x1000/qesta)"
  done
fi
echo "whole run, build included: $(awk -v n="$(($(date +%s%N) - start_all))" 'BEGIN { printf "%.0f", n / 1e9 }') s"
