#!/usr/bin/env bash
# Remakes the sampler fixtures in mrbayes/ and beast/ (needs mrbayes, beast2-mcmc and
# python3-dendropy; not run by CI). See README.txt for what each file is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 "$here/simulate.py" "$here/beast-template.xml"

# MrBayes: one analysis per character set of mrbayes.nex; sumt without burn-in writes
# the independent summaries (.trprobs, .parts, .tstat, .con.tre) of the whole .t file.
mrbayes_run() {  # gene, the other gene, seed
  cat > "$1.nex" <<MB
#NEXUS
execute mrbayes.nex;
begin mrbayes;
  set autoclose=yes nowarn=yes seed=$3 swapseed=$(($3 + 100));
  exclude $2;
  lset nst=2 rates=equal;
  mcmc ngen=100000 samplefreq=500 nruns=1 nchains=2 printfreq=50000 diagnfreq=50000 filename=$1;
  sumt filename=$1 relburnin=no burnin=0 minpartfreq=0.001;
end;
MB
  mb "$1.nex" > "$1.log"
}
mrbayes_run geneA geneB 101
mrbayes_run geneB geneA 102
mkdir -p "$here/mrbayes"
for g in geneA geneB; do
  for ext in t trprobs parts tstat con.tre; do cp "$g.$ext" "$here/mrbayes/$g.$ext"; done
done
printf 'geneA.t\ngeneB.t\n' > "$here/mrbayes/genes.txt"
# The same file as a Windows editor and a tab-indenting tool would leave it.
sed 's/$/\r/' geneA.t > "$here/mrbayes/geneA-crlf.t"
sed 's/ \+/\t/g' geneA.t > "$here/mrbayes/geneA-tabs.t"

# BEAST 2: two independent chains of the same model; TreeAnnotator's maximum clade
# credibility tree of the pooled trees (no burn-in) gives each of its clades' posterior.
mkdir -p "$here/beast"
for seed in 1 2; do
  beast2-mcmc -seed $((16 + seed)) -overwrite beast.xml > beast$seed.log
  cp beast.trees "$here/beast/run$seed.trees"
done
printf 'run1.trees\nrun2.trees\n' > "$here/beast/runs.txt"
{ sed '/^tree /,$d' "$here/beast/run1.trees"
  grep -h '^tree ' "$here/beast/run1.trees" "$here/beast/run2.trees"
  echo 'End;'; } > pooled.trees
treeannotator2 -burnin 0 -heights mean pooled.trees "$here/beast/mcc.tre" > treeannotator.log
cp beast.xml "$here/beast/beast.xml"
