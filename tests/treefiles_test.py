#!/usr/bin/python3
"""Reads every kind of tree file qesta writes (majrule, merged, mapped) with DendroPy.

Checks the taxa, the topology and the P, I, D and IC annotations of each file against
qesta's report and against clade frequencies that DendroPy counts in the same samples.
Called with the qesta binary and tests/data.
"""

import math
import os
import re
import subprocess
import sys
import tempfile

import dendropy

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


def run_qesta(workdir, args):
    result = subprocess.run([QESTA] + args, cwd=workdir, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("qesta %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr))


def read_report(path):
    """Taxon names of the listing, and the posterior table: pattern -> (w, Ipct, D) as printed."""
    lines = open(path, encoding="utf-8").read().split("\n")
    start = lines.index("Order of taxa in split representations:") + 1
    names = set()
    for line in lines[start:]:
        if not line.strip():
            break
        names.add(line.split(None, 1)[1])
    start = lines.index("Clades sorted by merged clade posterior (w) (only those >= 50% shown):") + 2
    table = {}
    for line in lines[start:]:
        fields = line.split()
        if len(fields) != 4:
            break
        w, ipct, d, pattern = fields
        table[pattern] = (w, ipct, d)
    return names, table


def translate_of(path):
    """Taxon name -> number from the translate block of a tree file qesta wrote."""
    numbers = {}
    for line in open(path, encoding="utf-8"):
        m = re.match(r"    (\d+) '(.*)'[,;]$", line.rstrip("\n"))
        if m:
            numbers[m.group(2)] = int(m.group(1))
    return numbers


def clade_masks(tree, numbers, outgroup):
    """Clade of every internal node but the top one, as a bit mask of taxon numbers.

    outgroup is a taxon number for unrooted trees (each clade is then the side of its edge
    without the outgroup) or None for rooted trees. Pairs each mask with its node.
    """
    full = (1 << len(numbers)) - 1
    below = {}
    result = []
    for node in tree.postorder_node_iter():
        if node.is_leaf():
            below[node] = 1 << (numbers[node.taxon.label] - 1)
            continue
        below[node] = 0
        for child in node.child_node_iter():
            below[node] |= below[child]
        if node is tree.seed_node:
            continue
        mask = below[node]
        if outgroup is not None and mask >> (outgroup - 1) & 1:
            mask = full ^ mask
        result.append((mask, node))
    return result


def pattern_of(mask, ntax):
    return "".join("*" if mask >> i & 1 else "-" for i in range(ntax))


class Sample:
    """Clade counts of the pooled trees of some tree files, polarized as qesta does."""

    def __init__(self, files, skip, numbers, outgroup):
        self.counts = {}
        self.trees = 0
        for name in files:
            trees = dendropy.TreeList.get(path=name, schema="nexus", tree_offset=skip, preserve_underscores=True)
            for tree in trees:
                self.trees += 1
                for mask in {m for m, _ in clade_masks(tree, numbers, outgroup)}:
                    self.counts[mask] = self.counts.get(mask, 0) + 1

    def w(self, mask):
        return self.counts.get(mask, 0) / self.trees

    def majority(self):
        return {m for m, c in self.counts.items() if c / self.trees > 0.5}

    def ic_texts(self, mask):
        """IC texts allowed for a clade: against the most probable conflicting clade no more
        probable than itself (either one, when clades of equal w tie)."""
        w = self.w(mask)
        if w >= 1.0:
            return {"1.00000"}
        conflicting = [self.w(m) for m in self.counts if conflicts(m, mask)]
        lower = [p for p in conflicting if p < w]
        texts = {"%.5f" % ic(w, max(lower))} if lower else {"1.00000"}
        if w in conflicting:
            texts.add("%.5f" % ic(w, w))
        return texts


def conflicts(a, b):
    common = a & b
    return common not in (0, a, b)


def ic(p1, p2):
    a = p1 / (p1 + p2)
    b = p2 / (p1 + p2)
    return 1.0 + a * math.log(a) / LN2 + b * math.log(b) / LN2


def check_tree_file(label, path, report, sample, expected_clades, outgroup):
    """One written tree file: taxa, clades and every node's figures."""
    names, table = report
    numbers = translate_of(path)
    ntax = len(numbers)
    check(set(numbers) == names, "%s: translate names %s differ from the report's %s" % (label, set(numbers), names))
    check(sorted(numbers.values()) == list(range(1, ntax + 1)), "%s: translate numbers %s" % (label, numbers))
    tree = dendropy.Tree.get(path=path, schema="nexus", extract_comment_metadata=True, preserve_underscores=True)
    leaves = [leaf.taxon.label for leaf in tree.leaf_node_iter()]
    check(sorted(leaves) == sorted(numbers), "%s: leaves %s" % (label, leaves))
    check(not tree.seed_node.annotations, "%s: the top node is annotated" % label)

    nodes = clade_masks(tree, numbers, outgroup)
    found = {mask for mask, _ in nodes}
    check(found == expected_clades and len(nodes) == len(found),
          "%s: clades %s, expected %s" % (label, sorted(pattern_of(m, ntax) for m, _ in nodes),
                                          sorted(pattern_of(m, ntax) for m in expected_clades)))
    for mask, node in nodes:
        pattern = pattern_of(mask, ntax)
        figures = {a.name: a.value for a in node.annotations}
        if not check(sorted(figures) == sorted(FIGURES), "%s %s: annotations %s" % (label, pattern, figures)):
            continue
        where = "%s %s %s" % (label, pattern, figures)
        w = sample.w(mask)
        check(figures["P"] == "%.5f" % w, "%s: DendroPy counts w = %.5f" % (where, w))
        if w == 0:
            check(all(figures[f] == "0.00000" for f in FIGURES), "%s: unsampled clade not all zeros" % where)
            continue
        if pattern in table:
            check((figures["P"], figures["I"], figures["D"]) == table[pattern],
                  "%s: report has w, Ipct, D = %s" % (where, table[pattern]))
        else:
            check(w < 0.5, "%s: clade with w >= 0.5 missing from the report" % where)
        check(figures["IC"] in sample.ic_texts(mask), "%s: IC not in %s" % (where, sample.ic_texts(mask)))


def first_tree_clades(path, numbers, outgroup):
    tree = dendropy.TreeList.get(path=path, schema="nexus", preserve_underscores=True)[0]
    return {m for m, _ in clade_masks(tree, numbers, outgroup)}


def without_top(clades, ntax, outgroup):
    """Majority clades less the one below the top node (all ingroup, or all taxa when rooted)."""
    full = (1 << ntax) - 1
    top = full if outgroup is None else full ^ (1 << (outgroup - 1))
    return clades - {top}


def check_run(label, tree_files, skip=0, rooted=False, mapto=None, maptorooted=False):
    """Runs qesta on one file (majrule) or a list (merged, and mapped with a mapto file)."""
    with tempfile.TemporaryDirectory() as work:
        args = ["--outfile", "out", "--skip", str(skip)]
        if len(tree_files) == 1:
            args += ["--treefile", tree_files[0]]
        else:
            with open(os.path.join(work, "list.txt"), "w") as out:
                out.write("\n".join(tree_files) + "\n")
            args += ["--listfile", "list.txt"]
        if rooted:
            args.append("--rooted")
        if mapto:
            args += ["--mapto", mapto]
        if maptorooted:
            args.append("--maptorooted")
        run_qesta(work, args)

        report = read_report(os.path.join(work, "out.txt"))
        consensus = os.path.join(work, "out-majrule.tre" if len(tree_files) == 1 else "out-merged.tre")
        numbers = translate_of(consensus)
        outgroup = None if rooted else 1
        sample = Sample(tree_files, skip, numbers, outgroup)
        expected = without_top(sample.majority(), len(numbers), outgroup)
        check_tree_file(label + " consensus", consensus, report, sample, expected, outgroup)
        if mapto:
            mapped_outgroup = None if maptorooted else 1
            expected = first_tree_clades(mapto, numbers, mapped_outgroup)
            check_tree_file(label + " mapped", os.path.join(work, "out-mapped.tre"), report, sample, expected,
                            mapped_outgroup)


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
