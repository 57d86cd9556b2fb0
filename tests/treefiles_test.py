#!/usr/bin/python3
"""Reads every kind of tree file qesta writes (majrule, merged, mapped) with DendroPy.

Checks the taxa, the topology and the P, I, D and IC annotations of each file against
qesta's report and against clade frequencies that DendroPy counts in the same samples.
Called with the qesta binary and tests/data.
"""

import math
import os
import sys
import tempfile

import dendropy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run, polarized, translate_names  # noqa: E402

QESTA = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
CONSENSUS = os.path.join(DATA, "consensus")
EXAMPLES = os.path.normpath(os.path.join(DATA, "..", "..", "examples"))
LN2 = 0.6931471805599453
FIGURES = ("P", "I", "D", "IC")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def node_clades(tree, taxa, outgroup):
    """(clade, node) for every internal node but the top one; a clade is a frozenset of
    names, polarized by the outgroup's name (None: rooted, clades as they are)."""
    return [(polarized(frozenset(leaf.taxon.label for leaf in node.leaf_iter()), taxa, outgroup), node)
            for node in tree.postorder_internal_node_iter(exclude_seed_node=True)]


def read_trees(path, skip=0):
    return dendropy.TreeList.get(path=path, schema="nexus", tree_offset=skip, preserve_underscores=True)


def conflicts(a, b):
    return bool(a & b) and not a <= b and not b <= a


def ic(p1, p2):
    a = p1 / (p1 + p2)
    b = p2 / (p1 + p2)
    return 1.0 + a * math.log(a) / LN2 + b * math.log(b) / LN2


class Sample:
    """Clade counts of the pooled trees of some tree files, polarized as qesta does."""

    def __init__(self, files, skip, taxa, outgroup):
        self.counts = {}
        self.trees = 0
        for name in files:
            for tree in read_trees(name, skip):
                self.trees += 1
                for clade in {c for c, _ in node_clades(tree, taxa, outgroup)}:
                    self.counts[clade] = self.counts.get(clade, 0) + 1

    def w(self, clade):
        return self.counts.get(clade, 0) / self.trees

    def majority(self):
        return {c for c, n in self.counts.items() if n / self.trees > 0.5}

    def ic_texts(self, clade):
        """IC texts allowed for a clade: against the most probable conflicting clade no more
        probable than itself (either one, when clades of equal w tie)."""
        w = self.w(clade)
        if w >= 1.0:
            return {"1.00000"}
        conflicting = [self.w(c) for c in self.counts if conflicts(c, clade)]
        lower = [p for p in conflicting if p < w]
        texts = {"%.5f" % ic(w, max(lower))} if lower else {"1.00000"}
        if w in conflicting:
            texts.add("%.5f" % ic(w, w))
        return texts


def check_tree_file(label, path, report, sample, expected_clades, outgroup):
    """One written tree file: taxa, clades and every node's figures."""
    taxa = frozenset(report.taxa)
    with open(path, encoding="utf-8") as f:
        numbers = translate_names(f.read())
    check(sorted(numbers) == list(range(1, len(taxa) + 1)) and set(numbers.values()) == taxa,
          "%s: translate %s, report's taxa %s" % (label, numbers, sorted(taxa)))
    tree = dendropy.Tree.get(path=path, schema="nexus", extract_comment_metadata=True, preserve_underscores=True)
    leaves = sorted(leaf.taxon.label for leaf in tree.leaf_node_iter())
    check(leaves == sorted(taxa), "%s: leaves %s" % (label, leaves))
    check(not tree.seed_node.annotations, "%s: the top node is annotated" % label)

    nodes = node_clades(tree, taxa, outgroup)
    found = {clade for clade, _ in nodes}
    check(found == expected_clades and len(nodes) == len(found),
          "%s: clades %s, expected %s" % (label, sorted(map(sorted, found)), sorted(map(sorted, expected_clades))))
    posterior = dict(report.table("Clades sorted by merged clade posterior"))
    for clade, node in nodes:
        figures = {a.name: a.value for a in node.annotations}
        where = "%s %s %s" % (label, sorted(clade), figures)
        if not check(sorted(figures) == sorted(FIGURES), "%s: not the four figures" % where):
            continue
        w = sample.w(clade)
        check(figures["P"] == "%.5f" % w, "%s: DendroPy counts w = %.5f" % (where, w))
        if w == 0:
            check(all(figures[f] == "0.00000" for f in FIGURES), "%s: unsampled clade not all zeros" % where)
            continue
        if clade in posterior:
            listed = tuple("%.5f" % x for x in posterior[clade])
            check((figures["P"], figures["I"], figures["D"]) == listed, "%s: report has w, Ipct, D = %s" % (where, listed))
        else:
            check(w < 0.5, "%s: clade with w >= 0.5 missing from the report" % where)
        check(figures["IC"] in sample.ic_texts(clade), "%s: IC not in %s" % (where, sample.ic_texts(clade)))


def check_run(label, tree_files, skip=0, rooted=False, mapto=None, maptorooted=False):
    """Runs qesta on one file (majrule) or a list (merged, and mapped with a mapto file)."""
    with tempfile.TemporaryDirectory(prefix="qesta-treefiles-") as work:
        args = ["--skip", str(skip)]
        if len(tree_files) == 1:
            args += ["--treefile", tree_files[0]]
        else:
            with open(os.path.join(work, "list.txt"), "w") as out:
                out.write("\n".join(tree_files) + "\n")
            args += ["--listfile", "list.txt"]
        args += ["--rooted"] * rooted + (["--mapto", mapto] if mapto else []) + ["--maptorooted"] * maptorooted
        run = Run(QESTA, work, args)
        try:
            if not check(run.status == 0, "%s: qesta failed (%d): %s" % (label, run.status, run.err)):
                return
            report = run.report()
            taxa = frozenset(report.taxa)
            outgroup = None if rooted else report.taxa[0]
            sample = Sample(tree_files, skip, taxa, outgroup)
            top = taxa - {outgroup}
            consensus = "majrule" if len(tree_files) == 1 else "merged"
            check_tree_file("%s %s" % (label, consensus), "%s-%s.tre" % (run.prefix, consensus), report, sample,
                            sample.majority() - {top}, outgroup)
            if mapto:
                mapped_outgroup = None if maptorooted else outgroup
                expected = {c for c, _ in node_clades(read_trees(mapto)[0], taxa, mapped_outgroup)}
                check_tree_file(label + " mapped", run.prefix + "-mapped.tre", report, sample, expected,
                                mapped_outgroup)
        finally:
            run.close()


def fixture(name):
    return os.path.join(CONSENSUS, name)


def main():
    genes = [fixture("gene-a.nex"), fixture("gene-b.nex")]
    check_run("half", [fixture("half.nex")])
    check_run("rooted", [fixture("rooted.nex")], rooted=True)
    check_run("genes", genes, mapto=fixture("species.nex"))
    check_run("genes maptorooted", genes, mapto=fixture("species.nex"), maptorooted=True)
    check_run("genes unsampled", genes, mapto=fixture("unsampled.nex"))
    examples = [os.path.join(EXAMPLES, name) for name in ("gene1.t", "gene2.t", "gene3.t")]
    check_run("example gene1", examples[:1], skip=250)
    check_run("example", examples, skip=250, mapto=os.path.join(EXAMPLES, "species-tree.tre"))

    for message in failures:
        print("FAIL:", message)
    if not failures:
        print("Every written tree file agrees with the report and the DendroPy counts")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
