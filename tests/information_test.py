#!/usr/bin/python3
"""Cross-checks the information figures of the report on the example MrBayes samples.

The posterior entropy H* of each file's conditional clade distribution is computed here
directly, as the sum over clades of p*(C) times the entropy of C's split frequencies, with
DendroPy reading the trees; qesta reaches it the other way round, through the information
p*·KL of every clade (H* = H - sum of I). The totals table (H*, I, Ipct, D, Dpct) and the
posterior table (w, Ipct, D per clade) must agree to the printed digit.
Called as: information_test.py QESTA_BINARY DATA_DIR.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import dendropy

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXAMPLES = os.path.normpath(os.path.join(DATA, "..", "..", "examples"))
FILES = ["gene1.t", "gene2.t", "gene3.t"]
SKIP = 250
TOLERANCE = 0.6e-5  # figures are printed with five decimals


def ln_topologies(k):
    """ln of the number of rooted binary topologies on k leaves, ln((2k-3)!!)."""
    return sum(math.log(odd) for odd in range(1, 2 * k - 2, 2))


def taxon_names(path):
    """Names in translate order (the standard numbering of the run)."""
    text = open(path, encoding="utf-8").read()
    body = re.search(r"translate(.*?);", text, re.S | re.I).group(1)
    pairs = [entry.split() for entry in body.split(",")]
    return [name for _, name in sorted((int(number), name) for number, name in pairs)]


def rooted_splits(tree, outgroup):
    """(clade, children) of every internal node once the tree hangs from the outgroup leaf."""
    neighbours = {}
    for node in tree.preorder_node_iter():
        neighbours[node] = list(node.child_nodes()) + ([node.parent_node] if node.parent_node else [])
    splits = []

    def clade_below(node, came_from):
        below = [n for n in neighbours[node] if n is not came_from]
        if not below:
            return frozenset([node.taxon.label])
        assert len(below) == 2, "binary trees only"
        children = frozenset(clade_below(n, node) for n in below)
        clade = frozenset().union(*children)
        splits.append((clade, children))
        return clade

    leaf = next(n for n in tree.leaf_node_iter() if n.taxon.label == outgroup)
    clade_below(neighbours[leaf][0], leaf)
    return splits


class Sample:
    """Clade and conditional-clade counts of one tree sample."""

    def __init__(self, trees=0, clades=None, splits=None):
        self.trees, self.clades, self.splits = trees, clades or {}, splits or {}

    def add(self, tree_splits):
        self.trees += 1
        for clade, children in tree_splits:
            self.clades[clade] = self.clades.get(clade, 0) + 1
            self.splits[(clade, children)] = self.splits.get((clade, children), 0) + 1

    def pooled(self, other):
        merged = Sample(self.trees + other.trees, dict(self.clades), dict(self.splits))
        for key, count in other.clades.items():
            merged.clades[key] = merged.clades.get(key, 0) + count
        for key, count in other.splits.items():
            merged.splits[key] = merged.splits.get(key, 0) + count
        return merged

    def posterior_entropy(self):
        h = 0.0
        for (clade, _), count in self.splits.items():
            p = count / self.clades[clade]
            h -= self.clades[clade] / self.trees * p * math.log(p)
        return h

    def information(self, clade):
        """p* times the divergence of the clade's split frequencies from the uniform prior."""
        count = self.clades.get(clade, 0)
        kl = 0.0
        for (parent, children), n in self.splits.items():
            if parent == clade:
                p = n / count
                q = math.exp(sum(ln_topologies(len(c)) for c in children) - ln_topologies(len(clade)))
                kl += p * math.log(p / q)
        return count / self.trees * kl


def read_samples(names):
    taxa = dendropy.TaxonNamespace()
    samples = []
    for name in FILES:
        sample = Sample()
        for tree in dendropy.TreeList.get(path=os.path.join(EXAMPLES, name), schema="nexus", taxon_namespace=taxa,
                                          tree_offset=SKIP, preserve_underscores=True, rooting="force-unrooted"):
            sample.add(rooted_splits(tree, names[0]))
        samples.append(sample)
    return samples


def run_report():
    with tempfile.TemporaryDirectory(prefix="qesta-information-") as work:
        prefix = os.path.join(work, "out")
        subprocess.run([BINARY, "--listfile", "genes.txt", "--skip", str(SKIP), "--outfile", prefix], cwd=EXAMPLES,
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        return open(prefix + ".txt", encoding="utf-8").read().split("\n")


def table_rows(lines, title, width):
    start = lines.index(title) + 2
    rows = []
    for line in lines[start:]:
        fields = line.split()
        if len(fields) != width:
            break
        rows.append(fields)
    return rows


def main():
    names = taxon_names(os.path.join(EXAMPLES, FILES[0]))
    samples = read_samples(names)
    merged = samples[0]
    for sample in samples[1:]:
        merged = merged.pooled(sample)
    lines = run_report()
    failures = []

    def expect(label, printed, value):
        if abs(float(printed) - value) > TOLERANCE:
            failures.append("%s: report %s, expected %.6f" % (label, printed, value))

    H = ln_topologies(len(names) - 1)
    Hstars = [s.posterior_entropy() for s in samples]
    merged_Hstar = merged.posterior_entropy()
    heading = next(i for i, line in enumerate(lines) if line.split()[:2] == ["treefile", "unique"])
    totals = {line.split()[0]: line.split() for line in lines[heading + 1:heading + len(FILES) + 3]}
    for name, Hstar in zip(FILES, Hstars):
        expect(name + " H*", totals[name][4], Hstar)
        expect(name + " I", totals[name][5], H - Hstar)
        expect(name + " Ipct", totals[name][6], 100 * (H - Hstar) / H)
    D = merged_Hstar - sum(Hstars) / len(Hstars)
    for column, value in [(3, H), (4, merged_Hstar), (5, H - merged_Hstar), (7, D), (8, 100 * D / merged_Hstar)]:
        expect("merged column %d" % column, totals["merged"][column], value)

    posterior = table_rows(lines, "Clades sorted by merged clade posterior (w) (only those >= 50% shown):", 4)
    if len(posterior) < 5:
        failures.append("posterior table too short: %d rows" % len(posterior))
    for w, Ipct, Dc, pattern in posterior:
        clade = frozenset(n for n, ch in zip(names, pattern) if ch == "*")
        merged_I = merged.information(clade)
        expect(pattern + " w", w, merged.clades[clade] / merged.trees)
        expect(pattern + " Ipct", Ipct, 100 * merged_I / H)
        expect(pattern + " D", Dc, sum(s.information(clade) for s in samples) / len(samples) - merged_I)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
