#!/usr/bin/python3
"""Simulates the alignments that the sampler fixtures are made from (DendroPy, fixed seed).

mrbayes.nex: one NEXUS data block of 10 taxa with two character sets, geneA (sites 1-400, on
TREE_A) and geneB (sites 401-700, on TREE_B, which moves Varanus and swaps two frogs).
beast.xml: 8 taxa, 120 sites on the clock-like tree CLOCK, put into the hand-written
BEAST 2 template named by the first argument.
"""
import sys
import dendropy
from dendropy.simulate import charsim
from dendropy.utility import GLOBAL_RNG

TREE_A = ("(Latimeria:0.30,((Xenopus:0.10,(Rana:0.08,Bufo:0.09):0.01):0.06,"
          "((Mus:0.07,Rattus:0.06):0.10,((Gallus:0.08,Anolis:0.12):0.015,"
          "(Varanus:0.11,Chelonia:0.09):0.01):0.03):0.04):0.05);")
TREE_B = ("(Latimeria:0.30,((Rana:0.10,(Xenopus:0.08,Bufo:0.09):0.01):0.06,"
          "((Mus:0.07,Rattus:0.06):0.10,((Gallus:0.08,Varanus:0.12):0.015,"
          "(Anolis:0.11,Chelonia:0.09):0.01):0.03):0.04):0.05);")
CLOCK = ("(((t1:0.05,t2:0.05):0.005,(t3:0.04,t4:0.04):0.015):0.04,"
         "((t5:0.06,(t6:0.03,t7:0.03):0.03):0.005,t8:0.065):0.03);")


def simulate(newick, length, rng, taxa=None):
    tree = dendropy.Tree.get(data=newick, schema="newick", taxon_namespace=taxa)
    return charsim.hky85_chars(seq_len=length, tree_model=tree, mutation_rate=1.0, kappa=3.0, rng=rng)


def write_mrbayes(rng):
    taxa = dendropy.TaxonNamespace()
    a = simulate(TREE_A, 400, rng, taxa)
    b = simulate(TREE_B, 300, rng, taxa)
    with open("mrbayes.nex", "w") as out:
        out.write("#NEXUS\nbegin data;\n  dimensions ntax=%d nchar=700;\n" % len(taxa))
        out.write("  format datatype=dna missing=? gap=-;\n  matrix\n")
        for taxon in taxa:
            out.write("    %-12s %s%s\n" % (taxon.label, a[taxon].symbols_as_string(),
                                          b[taxon].symbols_as_string()))
        out.write("  ;\nend;\n")
        out.write("begin mrbayes;\n  charset geneA = 1-400;\n  charset geneB = 401-700;\nend;\n")


def write_beast(rng, template):
    chars = simulate(CLOCK, 120, rng)
    sequences = "\n".join('    <sequence spec="Sequence" taxon="%s" totalcount="4" value="%s"/>'
                          % (taxon.label, chars[taxon].symbols_as_string()) for taxon in chars)
    with open(template) as t, open("beast.xml", "w") as out:
        out.write(t.read().replace("@ALIGNMENT@", sequences))


# DendroPy draws the descendant states from its global generator whatever rng is passed,
# so that one is seeded and used throughout.
rng = GLOBAL_RNG
rng.seed(20240611)
write_mrbayes(rng)
write_beast(rng, sys.argv[1])
