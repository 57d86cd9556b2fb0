#!/usr/bin/python3
"""--ccdtree on real samplers' files (tests/data/samplers): each tree's lnP against the
topology listing of the details file, its figures against --mapto's, the file read by
DendroPy. Called as: ccdtree_test.py QESTA_BINARY DATA_DIR.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dendropy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run, newick_clades, tree_clades, tree_statements  # noqa: E402

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MRBAYES = os.path.join(DATA, "samplers", "mrbayes")
BEAST = os.path.join(DATA, "samplers", "beast")


def topology(newick):
    """A Newick text's clades, each as its set of leaf labels."""
    return frozenset(members for members, _ in newick_clades(newick))


def listings(details):
    """Sample name ("merged" or a file name) -> [(log(prob) as printed, topology)] of the details file."""
    out, current = {}, None
    for line in details.split("\n"):
        if line.startswith("Distinct tree topologies from file "):
            current = out.setdefault(line[len("Distinct tree topologies from file "):].rstrip(":"), [])
        elif line.startswith("Distinct tree topologies in merged tree sample"):
            current = out.setdefault("merged", [])
        fields = line.split()
        if current is not None and len(fields) == 4 and fields[0].isdigit() and fields[3].startswith("("):
            current.append((fields[2], topology(fields[3])))
    return out


def ccd_trees(text):
    """The tree statements of a CCD tree file: [(name, lnP as printed, description)]."""
    trees = []
    for line in text.split("\n"):
        if line.startswith("tree "):
            name, rest = line[len("tree "):].split(" = [&lnP=", 1)
            lnp, description = rest.split("] ", 1)
            trees.append((name, lnp, description.rstrip(";")))
    return trees


class CcdTreeTestCase(unittest.TestCase):
    def qesta(self, cwd, *args):
        run = Run(BINARY, cwd, list(args))
        self.addCleanup(run.close)
        self.assertEqual(run.err, "")
        self.assertEqual(run.status, 0, run.out)
        return run

    def assertMaximaOfListings(self, run, names):
        """Every tree's lnP is at least the largest log(prob) of its sample and equals the
        listed one when its topology was sampled; returns the names of the unsampled ones."""
        trees = ccd_trees(run.text("-ccd.tre"))
        self.assertEqual([name for name, _, _ in trees], names)
        listed = listings(run.text("-details.txt"))
        unsampled = []
        for name, lnp, description in trees:
            sample = listed[name.strip("'")]
            self.assertGreaterEqual(float(lnp), max(float(p) for p, _ in sample), name)
            same = [p for p, t in sample if t == topology(description)]
            if same:
                self.assertEqual(same, [lnp], name)
            else:
                unsampled.append(name)
        return unsampled

    def assertAnnotatedAsMapto(self, cwd, run, *args):
        """The merged sample's CCD tree, given back as --mapto, is annotated the same."""
        target = os.path.join(tempfile.mkdtemp(prefix="qesta-ccd-"), "ccd.tre")
        self.addCleanup(shutil.rmtree, os.path.dirname(target))
        shutil.copy(run.prefix + "-ccd.tre", target)
        mapped = self.qesta(cwd, *args, "--mapto", target)
        self.assertEqual(mapped.tree("mapped"), tree_clades(run.text("-ccd.tre")))


class MrBayes(CcdTreeTestCase):
    def test_list_run_gives_the_merged_then_each_file(self):
        run = self.qesta(MRBAYES, "--listfile", "genes.txt", "--ccdtree", "--details")
        merged_lnp = ccd_trees(run.text("-ccd.tre"))[0][1]
        self.assertIn("CCD trees saved to file %s-ccd.tre (merged: lnP = %s)\n" % (run.prefix, merged_lnp), run.out)
        self.assertMaximaOfListings(run, ["merged", "'geneA.t'", "'geneB.t'"])
        self.assertAnnotatedAsMapto(MRBAYES, run, "--listfile", "genes.txt")

    def test_single_file_run_gives_the_file_alone(self):
        run = self.qesta(MRBAYES, "--treefile", "geneA.t", "--ccdtree", "--details")
        self.assertEqual(self.assertMaximaOfListings(run, ["'geneA.t'"]), [])
        lnp = ccd_trees(run.text("-ccd.tre"))[0][1]
        self.assertIn("CCD tree saved to file %s-ccd.tre (lnP = %s)\n" % (run.prefix, lnp), run.out)
        listed = self.qesta(MRBAYES, "--listfile", "genes.txt", "--ccdtree")
        self.assertEqual(ccd_trees(listed.text("-ccd.tre"))[1][1], lnp, "the file's own CCD in both runs")

    def test_other_outputs_are_unchanged(self):
        args = ("--listfile", "genes.txt", "--details", "--mapto", "geneA.con.tre", "--threads", "1")
        plain = self.qesta(MRBAYES, *args)
        ccd = self.qesta(MRBAYES, *args, "--ccdtree")
        for suffix in (".txt", "-details.txt", "-merged.tre", "-mapped.tre"):
            self.assertEqual(ccd.text(suffix).replace(ccd.prefix, "P"), plain.text(suffix).replace(plain.prefix, "P"))
        self.assertFalse(os.path.exists(plain.prefix + "-ccd.tre"))
        lines = [line.replace(ccd.prefix, "P") for line in ccd.out.split("\n") if not line.startswith("Required ")]
        lines.remove("CCD trees saved to file P-ccd.tre (merged: lnP = -1.65093)")
        self.assertEqual(lines, [line.replace(plain.prefix, "P") for line in plain.out.split("\n")
                                 if not line.startswith("Required ")])

    def test_same_file_on_any_number_of_threads(self):
        runs = [self.qesta(MRBAYES, "--listfile", "genes.txt", "--ccdtree", "--threads", n) for n in ("1", "2")]
        self.assertEqual(runs[0].text("-ccd.tre"), runs[1].text("-ccd.tre"))

    def test_dendropy_reads_every_tree_and_comment(self):
        directory = tempfile.mkdtemp(prefix="qesta-ccd-")
        self.addCleanup(shutil.rmtree, directory)
        odd = "gene'A.t"  # quoted, its quote doubled
        shutil.copy(os.path.join(MRBAYES, "geneA.t"), os.path.join(directory, odd))
        shutil.copy(os.path.join(MRBAYES, "geneB.t"), directory)
        with open(os.path.join(directory, "genes.txt"), "w", encoding="utf-8") as f:
            f.write("%s\ngeneB.t\n" % odd)
        run = self.qesta(directory, "--listfile", "genes.txt", "--ccdtree")
        ours = ccd_trees(run.text("-ccd.tre"))
        self.assertEqual([name for name, _, _ in ours], ["merged", "'gene''A.t'", "'geneB.t'"])
        trees = dendropy.TreeList.get(path=run.prefix + "-ccd.tre", schema="nexus", extract_comment_metadata=True)
        self.assertEqual([t.label for t in trees], ["merged", odd, "geneB.t"])
        for tree, (_, lnp, description) in zip(trees, ours):
            self.assertEqual([(a.name, a.value) for a in tree.annotations], [("lnP", lnp)])
            self.assertEqual(len(tree.leaf_nodes()), 10)
            annotated = [nd for nd in tree.internal_nodes() if nd.annotations]
            self.assertEqual(len(annotated), description.count("[&P="))
            self.assertEqual(len(annotated), 7, "binary over 9 ingroup taxa, the root's child unannotated")
            for nd in annotated:
                self.assertEqual(sorted(a.name for a in nd.annotations), ["D", "I", "IC", "P"])
                self.assertEqual(nd.edge.length, 1.0)


class Beast(CcdTreeTestCase):
    """Rooted trees, read with --rooted."""

    def test_rooted_list_run(self):
        run = self.qesta(BEAST, "--listfile", "runs.txt", "--rooted", "--ccdtree", "--details")
        self.assertMaximaOfListings(run, ["merged", "'run1.trees'", "'run2.trees'"])
        for _, _, description in ccd_trees(run.text("-ccd.tre")):
            self.assertEqual(len(topology(description)), 7, "rooted binary over 8 taxa")
        self.assertAnnotatedAsMapto(BEAST, run, "--listfile", "runs.txt", "--rooted", "--maptorooted")

    def test_rooted_single_file_run(self):
        run = self.qesta(BEAST, "--treefile", "run1.trees", "--rooted", "--ccdtree", "--details")
        self.assertMaximaOfListings(run, ["'run1.trees'"])


class FileWithoutTrees(CcdTreeTestCase):
    def test_a_subset_without_trees_stops_the_run(self):
        directory = tempfile.mkdtemp(prefix="qesta-ccd-")
        self.addCleanup(shutil.rmtree, directory)
        for name in ("gene-a.nex", "notrees.nex", "gene-b.nex"):
            shutil.copy(os.path.join(DATA, "consensus", name), directory)
        with open(os.path.join(directory, "genes.txt"), "w", encoding="utf-8") as f:
            f.write("gene-a.nex notrees.nex gene-b.nex\n")
        run = subprocess.run([BINARY, "--listfile", "genes.txt", "--ccdtree", "--outfile", "out"], cwd=directory,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 1)
        self.assertIn("No trees were read from notrees.nex", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(directory, "out-ccd.tre")))


class ConfigurationFile(CcdTreeTestCase):
    def test_asks_for_the_ccd_tree_too(self):
        directory = tempfile.mkdtemp(prefix="qesta-ccd-")
        self.addCleanup(shutil.rmtree, directory)
        shutil.copy(os.path.join(MRBAYES, "geneA.t"), directory)
        with open(os.path.join(directory, "qesta.conf"), "w", encoding="utf-8") as f:
            f.write("treefile = geneA.t\nccdtree = true\n")
        run = self.qesta(directory)
        self.assertEqual([name for name, _, _ in ccd_trees(run.text("-ccd.tre"))], ["'geneA.t'"])


class Refusals(unittest.TestCase):
    def test_the_ccd_tree_file_never_overwrites_an_input(self):
        directory = tempfile.mkdtemp(prefix="qesta-ccd-")
        self.addCleanup(shutil.rmtree, directory)
        shutil.copy(os.path.join(MRBAYES, "geneA.t"), os.path.join(directory, "o-ccd.tre"))
        proc = subprocess.run([BINARY, "--treefile", "o-ccd.tre", "--ccdtree", "--outfile", "o"], cwd=directory,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr,
                         "Output file o-ccd.tre would overwrite the tree file o-ccd.tre: choose another --outfile\n")
        self.assertEqual(sorted(os.listdir(directory)), ["o-ccd.tre"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
