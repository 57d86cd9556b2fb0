#!/usr/bin/python3
"""Simulates three gene alignments of 14 primates; gene 3 evolves on a tree that differs in two clades."""
import dendropy
from dendropy.simulate import charsim
from dendropy.utility import GLOBAL_RNG

SPECIES = "(Lemur:0.20,((((Homo:0.05,Pan:0.06):0.02,Gorilla:0.08):0.03,(Pongo:0.10,Hylobates:0.12):0.02):0.04,((Macaca:0.05,Papio:0.05):0.03,(Colobus:0.07,Nasalis:0.07):0.03):0.04):0.03,((Cebus:0.08,Saimiri:0.08):0.02,(Aotus:0.09,Ateles:0.09):0.01):0.05);"
# Gorilla with the orangutan and gibbon, Aotus with Cebus
GENE3 = "(Lemur:0.20,(((Homo:0.05,Pan:0.06):0.02,(Gorilla:0.08,(Pongo:0.10,Hylobates:0.12):0.01):0.02):0.04,((Macaca:0.05,Papio:0.05):0.03,(Colobus:0.07,Nasalis:0.07):0.03):0.04):0.03,((Cebus:0.08,Aotus:0.09):0.02,(Saimiri:0.08,Ateles:0.09):0.01):0.05);"
GENES = [("gene1", SPECIES, 800), ("gene2", SPECIES, 250), ("gene3", GENE3, 600)]

taxa = dendropy.TaxonNamespace()
# DendroPy draws descendant states from its global generator whatever rng is passed,
# so that one is seeded and used throughout.
rng = GLOBAL_RNG
rng.seed(20261222)
for name, newick, length in GENES:
    tree = dendropy.Tree.get(data=newick, schema="newick", taxon_namespace=taxa)
    chars = charsim.hky85_chars(seq_len=length, tree_model=tree, mutation_rate=1.0, kappa=4.0, rng=rng)
    chars.write(path=name + ".nex", schema="nexus")
