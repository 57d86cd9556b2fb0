#!/usr/bin/python3
"""qesta on real samplers' files (tests/data/samplers): MrBayes and BEAST 2 output.

The figures are checked against the samplers' own summaries of the same files, kept beside
them: MrBayes's sumt partition table (.parts, .tstat), distinct-topology list (.trprobs) and
majority-rule consensus (.con.tre); TreeAnnotator's clade posteriors on its maximum clade
credibility tree of the two BEAST chains. Called as: samplers_test.py QESTA_BINARY DATA_DIR.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run, newick_clades, polarized, translate_names, tree_clades, tree_statements  # noqa: E402,E501

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MRBAYES = os.path.join(DATA, "samplers", "mrbayes")
BEAST = os.path.join(DATA, "samplers", "beast")
TOLERANCE = 0.6e-5  # figures are printed with five decimals

# Prior entropies ln (2m-3)!!: 9 ingroup taxa (10, unrooted) and 8 taxa rooted.
H_MRBAYES = 14.52208  # ln 2027025
H_BEAST = 11.81403  # ln 135135


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def mrbayes_partitions(gene):
    """(partition -> number of trees, number of trees) from MrBayes's summary of gene.t.

    A partition is the set of names on its '*' side (MrBayes polarizes away from taxon 1);
    the whole ingroup, in every tree, is added to the non-trivial ones that .tstat lists.
    """
    sample = read(os.path.join(MRBAYES, gene + ".t"))
    names, ntrees = translate_names(sample), len(tree_statements(sample))
    patterns = {}
    for line in read(os.path.join(MRBAYES, gene + ".parts")).splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0].isdigit():
            patterns[fields[0]] = frozenset(names[i + 1] for i, c in enumerate(fields[1]) if c == "*")
    counts = {frozenset(names.values()) - {names[1]}: ntrees}
    for line in read(os.path.join(MRBAYES, gene + ".tstat")).splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[0].isdigit():
            counts[patterns[fields[0]]] = int(fields[1])
    return counts, ntrees


def trprobs_topologies(gene):
    """The distinct topologies that MrBayes lists in gene.trprobs, each as its set of clades."""
    text = read(os.path.join(MRBAYES, gene + ".trprobs"))
    names = translate_names(text)
    return {frozenset(polarized(frozenset(names[int(leaf)] for leaf in members), names.values(), names[1])
                      for members, _ in newick_clades(newick))
            for newick in tree_statements(text)}


def pooled_frequencies(genes):
    counts, trees = {}, 0
    for gene in genes:
        partitions, ntrees = mrbayes_partitions(gene)
        trees += ntrees
        for clade, n in partitions.items():
            counts[clade] = counts.get(clade, 0) + n
    return {clade: n / trees for clade, n in counts.items()}


class QestaTestCase(unittest.TestCase):
    def qesta(self, cwd, *args):
        run = Run(BINARY, cwd, list(args))
        self.addCleanup(run.close)
        return run

    def assertRunOk(self, run):
        self.assertEqual(run.err, "")
        self.assertEqual(run.status, 0, run.out)

    def assertFiguresEqual(self, actual, expected, what):
        self.assertEqual(set(actual), set(expected), what)
        for clade, value in expected.items():
            self.assertAlmostEqual(actual[clade], value, delta=TOLERANCE, msg="%s %s" % (what, sorted(clade)))

    def assertPosteriorTable(self, report, frequencies):
        expected = {c: w for c, w in frequencies.items() if w >= 0.5}
        self.assertFiguresEqual(report.posterior_table(), expected, "posterior table")

    def assertTreeProbabilities(self, clades, frequencies):
        annotated = {c: float(notes["P"]) for c, notes in clades.items() if "P" in notes}
        self.assertFiguresEqual(annotated, {c: frequencies[c] for c in annotated}, "tree P")


class MrBayesSingleFile(QestaTestCase):
    def setUp(self):
        self.analysis = self.qesta(MRBAYES, "--treefile", "geneA.t")
        self.assertRunOk(self.analysis)
        self.report = self.analysis.report()

    def test_reads_every_tree_with_taxa_in_translate_order(self):
        self.assertIn("Read 201 trees from tree file geneA.t\n", self.analysis.out)
        self.assertIn("Read 201 trees from tree file geneA.t\n", self.report.text)
        names = translate_names(read(os.path.join(MRBAYES, "geneA.t")))
        self.assertEqual(self.report.taxa, [names[i] for i in sorted(names)])

    def test_totals_match_the_distinct_trees_that_mrbayes_lists(self):
        row = self.report.totals["geneA.t"]
        self.assertEqual(int(row[0]), len(trprobs_topologies("geneA")))
        coverage, h, _, info = (float(x) for x in row[1:5])
        self.assertAlmostEqual(h, H_MRBAYES, delta=TOLERANCE)
        self.assertTrue(0 < coverage <= 1 and 0 < info < h, row)
        self.assertEqual(self.report.totals["average"][1:], row[1:])
        self.assertNotIn("merged", self.report.totals)

    def test_clade_posteriors_match_the_mrbayes_partition_table(self):
        frequencies = pooled_frequencies(["geneA"])
        self.assertPosteriorTable(self.report, frequencies)
        self.assertTreeProbabilities(self.analysis.tree("majrule"), frequencies)

    def test_consensus_has_the_clades_of_the_mrbayes_consensus(self):
        ours = {c: float(notes["P"]) for c, notes in self.analysis.tree("majrule").items() if "P" in notes}
        theirs = tree_clades(read(os.path.join(MRBAYES, "geneA.con.tre")))
        del theirs[max(theirs, key=len)]  # all taxa, around the basal polytomy
        self.assertFiguresEqual(ours, {c: float(notes["prob"]) for c, notes in theirs.items()}, "consensus")


class MrBayesCharacterBlocks(QestaTestCase):
    """Two genes of one taxon set, analysed separately, read as a list."""

    def setUp(self):
        self.analysis = self.qesta(MRBAYES, "--listfile", "genes.txt", "--mapto", "geneA.con.tre")
        self.assertRunOk(self.analysis)
        self.report = self.analysis.report()
        self.frequencies = pooled_frequencies(["geneA", "geneB"])

    def test_each_file_counts_the_topologies_that_mrbayes_lists(self):
        topologies = {gene: trprobs_topologies(gene) for gene in ("geneA", "geneB")}
        for gene, distinct in topologies.items():
            self.assertIn("Read 201 trees from tree file %s.t\n" % gene, self.report.text)
            self.assertEqual(int(self.report.totals[gene + ".t"][0]), len(distinct))
        merged = self.report.totals["merged"]
        self.assertEqual(int(merged[0]), len(topologies["geneA"] | topologies["geneB"]))
        self.assertGreater(float(merged[6]), 0, "the genes disagree, so D > 0")

    def test_merged_posteriors_are_the_pooled_partition_frequencies(self):
        self.assertPosteriorTable(self.report, self.frequencies)
        for title in ("Clades sorted by merged info", "Clades sorted by D"):
            for clade, figures in self.report.table(title):
                self.assertAlmostEqual(figures[4], self.frequencies[clade], delta=TOLERANCE)  # w
        self.assertTreeProbabilities(self.analysis.tree("merged"), self.frequencies)

    def test_mrbayes_consensus_as_the_mapping_target(self):
        mapped = self.analysis.tree("mapped")
        target = tree_clades(read(os.path.join(MRBAYES, "geneA.con.tre")))
        self.assertEqual(set(mapped), set(target))
        for clade in set(target) - {max(target, key=len)}:  # all but the unannotated top
            self.assertAlmostEqual(float(mapped[clade]["P"]), self.frequencies.get(clade, 0.0), delta=TOLERANCE)

    def test_most_probable_topology_as_the_mapping_target(self):
        # The .trprobs header comment speaks of "the tree whereas": comments hold no statements.
        run = self.qesta(MRBAYES, "--listfile", "genes.txt", "--mapto", "geneA.trprobs")
        self.assertRunOk(run)
        mapped = run.tree("mapped")
        first = tree_clades(read(os.path.join(MRBAYES, "geneA.trprobs")))
        self.assertEqual(set(mapped), set(first))
        for clade in set(first) - {max(first, key=len)}:
            self.assertAlmostEqual(float(mapped[clade]["P"]), self.frequencies.get(clade, 0.0), delta=TOLERANCE)


def figures_only(report, file_name, prefix):
    """A report with the file name and output prefix replaced and blank runs squeezed
    (the totals table is as wide as the file name)."""
    text = report.replace(file_name, "FILE").replace(prefix, "PREFIX")
    return [" ".join(line.split()) for line in text.split("\n")]


class LineEndsAndTabs(QestaTestCase):
    """The same MrBayes file with Windows line ends and with tabs gives the same report."""

    def test_same_report_and_consensus(self):
        plain = self.qesta(MRBAYES, "--treefile", "geneA.t")
        self.assertRunOk(plain)
        expected = figures_only(plain.text(".txt"), "geneA.t", plain.prefix)
        for variant in ("geneA-crlf.t", "geneA-tabs.t"):
            with self.subTest(variant=variant):
                run = self.qesta(MRBAYES, "--treefile", variant)
                self.assertRunOk(run)
                self.assertEqual(figures_only(run.text(".txt"), variant, run.prefix), expected)
                self.assertEqual(run.text("-majrule.tre"), plain.text("-majrule.tre"))


class Beast(QestaTestCase):
    """Rooted trees with "[&rate=...]" comments on every node, read with --rooted."""

    def test_single_chain(self):
        run = self.qesta(BEAST, "--treefile", "run1.trees", "--rooted")
        self.assertRunOk(run)
        self.assertIn("Read 201 trees from tree file run1.trees\n", run.out)
        report = run.report()
        self.assertEqual(report.taxa, ["t%d" % i for i in range(1, 9)])
        self.assertAlmostEqual(float(report.totals["run1.trees"][2]), H_BEAST, delta=TOLERANCE)
        self.assertEqual(report.posterior_table()[frozenset(report.taxa)], 1.0)

    def test_two_chains_mapped_onto_the_treeannotator_tree(self):
        run = self.qesta(BEAST, "--listfile", "runs.txt", "--rooted", "--mapto", "mcc.tre", "--maptorooted")
        self.assertRunOk(run)
        mapped = run.tree("mapped")
        mcc = tree_clades(read(os.path.join(BEAST, "mcc.tre")))
        self.assertEqual(set(mapped), set(mcc))
        root = max(mcc, key=len)
        for clade in set(mcc) - {root}:
            self.assertAlmostEqual(float(mapped[clade]["P"]), float(mcc[clade]["posterior"]), delta=TOLERANCE)
        table = run.report().posterior_table()
        for clade, notes in mcc.items():
            if float(notes["posterior"]) >= 0.5:
                self.assertAlmostEqual(table[clade], float(notes["posterior"]), delta=TOLERANCE)


class WrongRooting(QestaTestCase):
    """A sampler's rooting given wrongly is refused with a message, never a crash."""

    def test_unrooted_mrbayes_trees_declared_rooted(self):
        run = self.qesta(MRBAYES, "--treefile", "geneA.t", "--rooted")
        self.assertEqual(run.status, 1)
        self.assertEqual(run.err, "ERROR: Expecting all input trees to be binary, but found a polytomy (the trees "
                                  "look unrooted: leave out --rooted)\n")

    def test_rooted_beast_trees_read_as_unrooted(self):
        # An unrooted tree of 8 taxa has 14 nodes; a rooted binary one needs 15.
        run = self.qesta(BEAST, "--treefile", "run1.trees")
        self.assertEqual(run.status, 1)
        self.assertEqual(run.err, "ERROR: Too many nodes specified by tree description (14 nodes allocated for 8 leaves)"
                                  " (the trees look rooted: read them with --rooted)\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
