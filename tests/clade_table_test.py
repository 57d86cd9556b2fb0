#!/usr/bin/python3
"""The clade table (--table, PREFIX-clades.tsv) read with Python's csv module.

Its w and IC are compared with the consensus tree file read by DendroPy and with clade
frequencies DendroPy counts, its Ipct and D with the report, its p* and I columns with the
details file; its rows are every clade of w >= 0.01 and every clade of the report's tables.
Called with the qesta binary and tests/data.
"""
import csv
import os
import sys
import unittest

import dendropy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run  # noqa: E402
from treefiles_test import Sample, node_clades  # noqa: E402

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXAMPLES = os.path.normpath(os.path.join(DATA, "..", "..", "examples"))
BEAST = os.path.join(DATA, "samplers", "beast")


def details_blocks(text):
    """Pattern -> {file or "merged": (p*, I)} of every clade block of a details file."""
    blocks, current = {}, None
    for line in text.split("\n"):
        fields = line.split()
        if line.startswith("Clade "):
            current = blocks.setdefault(fields[1], {})
        elif current is not None and len(fields) == 7 and fields[0] != "treefile":
            current[fields[0]] = (fields[3], fields[4])
        elif not fields:
            current = None
    return blocks


class TableRun:
    """A run with --table --details in a directory; the table's rows as dicts."""

    def __init__(self, directory, args, files, skip=0, rooted=False):
        self.files = files
        self.run = Run(BINARY, directory, args + ["--table", "--details"])
        assert self.run.status == 0, self.run.err
        with open(self.run.prefix + "-clades.tsv", newline="", encoding="utf-8") as f:
            reader = csv.DictReader(f, delimiter="\t")
            self.header = reader.fieldnames
            self.rows = list(reader)
        self.report = self.run.report()
        taxa = frozenset(self.report.taxa)
        self.outgroup = None if rooted else self.report.taxa[0]
        self.sample = Sample([os.path.join(directory, name) for name in files], skip, taxa, self.outgroup)

    def clade(self, row):
        return self.report.clade(row["clade"])


class Checks:
    """The checks, for the run the subclass makes (RUN)."""

    def test_header(self):
        columns = ["clade", "taxa", "w", "Ipct", "D", "IC"]
        for name in self.RUN.files:
            columns += ["p*:" + name, "I:" + name]
        self.assertEqual(self.RUN.header, columns)

    def test_taxa_name_the_pattern(self):
        for row in self.RUN.rows:
            self.assertEqual(set(row["taxa"].split(",")), self.RUN.clade(row), row["clade"])

    def test_rows_are_the_likely_clades_and_those_of_the_report_most_probable_first(self):
        rows = [self.RUN.clade(row) for row in self.RUN.rows]
        self.assertEqual(len(rows), len(set(rows)))
        tables = set()
        for rows_of_table in self.RUN.report.tables.values():
            tables |= {clade for clade, _ in rows_of_table}
        likely = {c for c, n in self.RUN.sample.counts.items() if n / self.RUN.sample.trees >= 0.01}
        top = frozenset(self.RUN.report.taxa) - {self.RUN.outgroup}
        self.assertEqual(set(rows) - {top}, (likely | tables) - {top})
        ws = [float(row["w"]) for row in self.RUN.rows]
        self.assertEqual(ws, sorted(ws, reverse=True))

    def test_w_and_ic_against_dendropy(self):
        sample = self.RUN.sample
        top = frozenset(self.RUN.report.taxa) - {self.RUN.outgroup}
        for row in self.RUN.rows:
            clade = self.RUN.clade(row)
            if clade != top:  # DendroPy's clades leave out the whole
                self.assertEqual(row["w"], "%.5f" % sample.w(clade), sorted(clade))
                self.assertIn(row["IC"], sample.ic_texts(clade), sorted(clade))

    def test_consensus_tree_figures(self):
        name = "majrule" if len(self.RUN.files) == 1 else "merged"
        tree = dendropy.Tree.get(path="%s-%s.tre" % (self.RUN.run.prefix, name), schema="nexus",
                                 extract_comment_metadata=True, preserve_underscores=True)
        by_clade = {self.RUN.clade(row): row for row in self.RUN.rows}
        nodes = node_clades(tree, frozenset(self.RUN.report.taxa), self.RUN.outgroup)
        self.assertTrue(nodes)
        for clade, node in nodes:
            figures = {a.name: a.value for a in node.annotations}
            row = by_clade[clade]
            self.assertEqual((row["w"], row["Ipct"], row["D"], row["IC"]),
                             (figures["P"], figures["I"], figures["D"], figures["IC"]), sorted(clade))

    def test_subset_columns_against_details(self):
        blocks = details_blocks(self.RUN.run.text("-details.txt"))
        compared = 0
        for row in self.RUN.rows:
            block = blocks.get(row["clade"], {})
            for name in self.RUN.files:
                p, info = row["p*:" + name], row["I:" + name]
                if name in block:
                    self.assertEqual((p, info), block[name], row["clade"])
                    compared += 1
                else:  # the details list a subset only where its I is above 0
                    self.assertEqual(float(info), 0.0, row["clade"])
        self.assertGreater(compared, len(self.RUN.rows) // 2)


class ExampleGenes(Checks, unittest.TestCase):
    """The README's example run: three genes, a quarter skipped."""

    @classmethod
    def setUpClass(cls):
        cls.RUN = TableRun(EXAMPLES, ["--listfile", "genes.txt", "--skip", "250"], ["gene1.t", "gene2.t", "gene3.t"],
                           skip=250)

    def test_d_and_ipct_as_in_the_report(self):
        posterior = dict(self.RUN.report.table("Clades sorted by merged clade posterior"))
        for row in self.RUN.rows:
            clade = self.RUN.clade(row)
            if clade in posterior:
                self.assertEqual((row["Ipct"], row["D"]), tuple("%.5f" % x for x in posterior[clade][1:]))


class OneTreeFile(Checks, unittest.TestCase):
    """A --treefile run: one subset, no dissonance."""

    @classmethod
    def setUpClass(cls):
        cls.RUN = TableRun(EXAMPLES, ["--treefile", "gene2.t", "--skip", "250"], ["gene2.t"], skip=250)

    def test_no_dissonance(self):
        self.assertEqual({row["D"] for row in self.RUN.rows}, {"0.00000"})


class RootedChains(Checks, unittest.TestCase):
    """Two BEAST chains of rooted trees."""

    @classmethod
    def setUpClass(cls):
        cls.RUN = TableRun(BEAST, ["--listfile", "runs.txt", "--rooted"], ["run1.trees", "run2.trees"], rooted=True)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
