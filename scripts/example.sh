#!/usr/bin/env bash
# Installs what is missing, builds qesta and analyses the example data set in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQESTA_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target qesta
mkdir -p example-output
cd examples
../build/qesta --listfile genes.txt --skip 250 --mapto species-tree.tre --outfile ../example-output/genes --details \
  --table --html
echo
echo "Outputs are in example-output/: genes.txt (report), genes-details.txt, genes-merged.tre (consensus), genes-mapped.tre (species tree annotated),"
echo "genes-clades.tsv (clade table), genes.html (page of figures; open it in a browser) and its figures genes-*.svg"
