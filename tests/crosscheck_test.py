#!/usr/bin/python3
"""Cross-check against DendroPy on real multi-file samples.

qesta's merged clade posteriors w (report tables and consensus tree P values) must equal the
split frequencies DendroPy counts on the pooled sample, and each file's number of distinct
topologies ("unique") the number DendroPy finds. Unrooted trees: qesta polarizes every split
away from the outgroup (taxon 1), so DendroPy's bipartitions are compared by the side that
lacks it; rooted trees: clades as they are.
Called as: crosscheck_test.py QESTA_BINARY DATA_DIR.
"""
import os
import sys
import unittest

import dendropy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run, polarized, translate_names  # noqa: E402

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXAMPLES = os.path.join(DATA, "..", "..", "examples")
BEAST = os.path.join(DATA, "samplers", "beast")
TOLERANCE = 0.6e-5  # figures are printed with five decimals


class Sample:
    """DendroPy's view of a list of tree files: pooled clade frequencies, distinct topologies per file."""

    def __init__(self, directory, files, skip, rooted):
        taxa = dendropy.TaxonNamespace()
        with open(os.path.join(directory, files[0]), encoding="utf-8") as f:
            numbered = translate_names(f.read())
        self.names = set(numbered.values())
        outgroup = None if rooted else numbered[1]
        splits = dendropy.SplitDistribution(taxon_namespace=taxa)
        self.topologies = []
        for name in files:
            trees = dendropy.TreeList.get(path=os.path.join(directory, name), schema="nexus", taxon_namespace=taxa,
                                          tree_offset=skip, preserve_underscores=True,
                                          rooting="force-rooted" if rooted else "force-unrooted")
            distinct = set()
            for tree in trees:
                tree.encode_bipartitions()
                splits.count_splits_on_tree(tree)
                distinct.add(frozenset(b.split_bitmask for b in tree.bipartition_encoding))
            self.topologies.append(distinct)
        self.frequencies = {}
        for bitmask, count in splits.split_counts.items():
            clade = polarized(frozenset(t.label for t in taxa.bitmask_taxa_list(bitmask)), self.names, outgroup)
            if len(clade) >= 2:
                self.frequencies[clade] = self.frequencies.get(clade, 0.0) + count / splits.total_trees_counted


class CrossCheck:
    """The checks, for a sample given by the subclass: DIRECTORY, LISTFILE, FILES, SKIP, ROOTED,
    and MAPTO, the options that name a tree to map the figures onto."""

    @classmethod
    def setUpClass(cls):
        args = ["--listfile", cls.LISTFILE, "--skip", str(cls.SKIP)] + (["--rooted"] if cls.ROOTED else [])
        cls.qesta = Run(BINARY, cls.DIRECTORY, args + cls.MAPTO)
        cls.sample = Sample(cls.DIRECTORY, cls.FILES, cls.SKIP, cls.ROOTED)

    @classmethod
    def tearDownClass(cls):
        cls.qesta.close()

    def assertW(self, clade, w):
        self.assertIn(clade, self.sample.frequencies, sorted(clade))
        self.assertAlmostEqual(w, self.sample.frequencies[clade], delta=TOLERANCE, msg=sorted(clade))

    def test_run_succeeds(self):
        self.assertEqual(self.qesta.err, "")
        self.assertEqual(self.qesta.status, 0)

    def test_posterior_table_holds_every_majority_clade_with_its_frequency(self):
        table = self.qesta.report().posterior_table()
        self.assertEqual(set(table), {c for c, f in self.sample.frequencies.items() if f >= 0.5})
        for clade, w in table.items():
            self.assertW(clade, w)

    def test_w_of_information_and_dissonance_tables(self):
        report = self.qesta.report()
        for title in ("Clades sorted by merged info", "Clades sorted by D"):
            for clade, figures in report.table(title):
                self.assertW(clade, figures[4])

    def test_consensus_tree_p_values(self):
        clades = {c: float(notes["P"]) for c, notes in self.qesta.tree("merged").items() if "P" in notes}
        # Every clade with w > 1/2 but the root's child (all taxa, or the whole ingroup) carries P.
        top = len(self.sample.names) - (0 if self.ROOTED else 1)
        expected = {c for c, f in self.sample.frequencies.items() if f > 0.5 and len(c) < top}
        self.assertEqual(set(clades), expected)
        for clade, p in clades.items():
            self.assertW(clade, p)

    def test_mapped_tree_p_values(self):
        top = len(self.sample.names) - (0 if self.ROOTED else 1)
        for clade, notes in self.qesta.tree("mapped").items():
            if len(clade) < top:
                self.assertAlmostEqual(float(notes["P"]), self.sample.frequencies.get(clade, 0.0), delta=TOLERANCE,
                                       msg=sorted(clade))

    def test_distinct_topologies_per_file_and_merged(self):
        totals = self.qesta.report().totals
        for name, distinct in zip(self.FILES, self.sample.topologies):
            self.assertEqual(int(totals[name][0]), len(distinct), name)
        self.assertEqual(int(totals["merged"][0]), len(set().union(*self.sample.topologies)))


class ExampleGenes(CrossCheck, unittest.TestCase):
    """The README's example run: three MrBayes gene samples of 14 primates, first quarter skipped."""
    DIRECTORY, LISTFILE, FILES, SKIP, ROOTED = EXAMPLES, "genes.txt", ["gene1.t", "gene2.t", "gene3.t"], 250, False
    MAPTO = ["--mapto", "species-tree.tre", "--details"]


class BeastChains(CrossCheck, unittest.TestCase):
    """Two BEAST 2 chains of rooted trees with metadata comments, nothing skipped."""
    DIRECTORY, LISTFILE, FILES, SKIP, ROOTED = BEAST, "runs.txt", ["run1.trees", "run2.trees"], 0, True
    MAPTO = ["--mapto", "mcc.tre", "--maptorooted"]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
