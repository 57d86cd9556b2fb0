#!/usr/bin/env bash
# Whole-pipeline benchmark: builds qesta in Release, generates a sample and
# times a list-file run with and without --details, stage by stage
# (pipeline_stages) and as the real program under /usr/bin/time -v.
# usage: bench/pipeline/run.sh [FILES TREES TAXA SPREAD]   (default 2 10000 100 5)
set -euo pipefail
files=${1:-2}; trees=${2:-10000}; taxa=${3:-100}; spread=${4:-5}
. "$(dirname "$0")/../workspace.sh" qesta generate_trees pipeline_stages
"$build/bench/generate_trees" --files "$files" --trees "$trees" --taxa "$taxa" --spread "$spread" --prefix sample
largest=$(ls -l sample*.t | awk '{ if ($5 > m) m = $5 } END { printf "%.1f", m / 1048576 }')
echo "sample: $files files x $trees trees x $taxa taxa, spread $spread; largest file $largest MB"
for details in "" "--details"; do
  echo
  echo "== stages ${details:-(no details)}"
  "$build/bench/pipeline_stages" sample.txt $details
  echo "== qesta --listfile sample.txt ${details}"
  /usr/bin/time -v "$build/qesta" --listfile sample.txt --outfile out $details >run.out 2>time.err
  grep -E "^Required" run.out
  grep -E "Elapsed \(wall|Maximum resident" time.err | sed 's/^\s*//'
done
