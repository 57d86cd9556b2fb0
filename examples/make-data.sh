#!/usr/bin/env bash
# Remakes the example data: three simulated gene alignments of 14 primates
# (simulate.py, DendroPy), each analysed with MrBayes (package mrbayes) for
# 200,000 generations, sampling every 200; the first run's tree file of each
# gene is kept (1,001 trees).
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
cp simulate.py "$work"
cd "$work"
/usr/bin/python3 simulate.py
seed=11
for g in gene1 gene2 gene3; do
  cat >> $g.nex <<MB
begin mrbayes;
  set autoclose=yes nowarn=yes seed=$seed swapseed=7;
  lset nst=2 rates=equal;
  mcmc ngen=200000 samplefreq=200 nruns=2 nchains=2 printfreq=100000 diagnfreq=50000;
end;
MB
  mb $g.nex > $g.log
  seed=$((seed + 1))
done
cd - >/dev/null
for g in gene1 gene2 gene3; do cp "$work/$g.nex.run1.t" "$g.t"; done
rm -rf "$work"
