#!/usr/bin/python3
"""Tree files that name their taxa, Newick files, '+' subsets and --outgroup NAME.

The sampler fixtures are written again by DendroPy (NEXUS with a TAXA block and no
translate statement, and plain Newick) and split into two runs per subset; every form
must give the figures of the numbered files: byte-identical reports where the numbering
is the same, the same totals and consensus (by taxon names) where it is not.
Called as: input_forms_test.py QESTA_BINARY DATA_DIR.
"""
import os
import shutil
import sys
import tempfile
import unittest

import dendropy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run, translate_names  # noqa: E402

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
MRBAYES = os.path.join(DATA, "samplers", "mrbayes")
BEAST = os.path.join(DATA, "samplers", "beast")


def read_trees(path):
    return dendropy.TreeList.get(path=path, schema="nexus", preserve_underscores=True)


def write_named(source, target, schema):
    trees = read_trees(source)
    if schema == "nexus":
        trees.write(path=target, schema="nexus", translate_tree_taxa=False, unquoted_underscores=True)
    else:
        trees.write(path=target, schema="newick", unquoted_underscores=True, suppress_rooting=True)


def write(path, text):
    with open(path, "w") as out:
        out.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def without_outfile(text):
    return "\n".join(line for line in text.split("\n") if "--outfile" not in line and "Output will be" not in line)


class Forms(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="qesta-forms-")
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def folder(self, name, files):
        """A folder holding files (name -> writer of the file at a path)."""
        path = os.path.join(self.dir, name)
        os.makedirs(path)
        for file_name, write in files.items():
            write(os.path.join(path, file_name))
        return path

    def qesta(self, cwd, args):
        run = Run(BINARY, cwd, args)
        self.addCleanup(run.close)
        self.assertEqual(run.status, 0, run.err)
        return run

    def test_taxa_block_files_give_the_numbered_report(self):
        for schema_dir, source, args in (
            (MRBAYES, ["geneA.t", "geneB.t"], ["--skip", "10", "--details"]),
            (BEAST, ["run1.trees", "run2.trees"], ["--rooted", "--details"]),
        ):
            named = self.folder("named-" + source[0], {
                f: (lambda path, f=f: write_named(os.path.join(schema_dir, f), path, "nexus")) for f in source})
            listed = " ".join(source) + "\n"
            write(os.path.join(named, "list.txt"), listed)
            numbered = self.folder("numbered-" + source[0], {
                f: (lambda path, f=f: shutil.copy(os.path.join(schema_dir, f), path)) for f in source})
            write(os.path.join(numbered, "list.txt"), listed)
            ours, theirs = (self.qesta(d, ["--listfile", "list.txt"] + args) for d in (named, numbered))
            self.assertEqual(without_outfile(ours.text(".txt")), without_outfile(theirs.text(".txt")))
            self.assertEqual(ours.text("-details.txt"), theirs.text("-details.txt"))
            self.assertEqual(ours.text("-merged.tre"), theirs.text("-merged.tre"))

    def test_newick_files_give_the_same_figures_by_name(self):
        """Numbered by their first trees, outgroup and --mapto tree given by name."""
        names = translate_names(read(os.path.join(MRBAYES, "geneA.t")))
        outgroup = names[1]
        newick = self.folder("newick", {
            f: (lambda path, f=f: write_named(os.path.join(MRBAYES, f + ".t"), path, "newick"))
            for f in ("geneA", "geneB")})
        write(os.path.join(newick, "list.txt"), "geneA geneB\n")
        ours = self.qesta(newick, ["--listfile", "list.txt", "--outgroup", outgroup, "--skip", "10", "--mapto", "geneB"])
        theirs = self.qesta(MRBAYES, ["--listfile", "genes.txt", "--skip", "10", "--mapto", "geneB.t"])
        self.assertIn('Outgroup for polarizing splits will be taxon number', ours.out)
        self.assertIn('(\"%s\")' % outgroup, ours.out)
        self.assertIn('Each input tree was rooted at outgroup taxon', ours.out)
        ours_totals = ours.report().totals
        theirs_totals = theirs.report().totals
        self.assertEqual([ours_totals["geneA"], ours_totals["geneB"], ours_totals["merged"]],
                         [theirs_totals["geneA.t"], theirs_totals["geneB.t"], theirs_totals["merged"]])
        self.assertEqual(ours.report().posterior_table(), theirs.report().posterior_table())
        self.assertEqual(ours.tree("merged"), theirs.tree("merged"))
        self.assertEqual(ours.tree("mapped"), theirs.tree("mapped"))

    def test_two_runs_per_subset_pool_as_one_file(self):
        source = read(os.path.join(MRBAYES, "geneA.t"))
        first = source.index("   tree ")
        last = source.index("end;", first)
        header, statements = source[:first], source[first:last].splitlines(keepends=True)
        half = len(statements) // 2
        runs = self.folder("runs", {
            "geneA.run1.t": lambda p: write(p, header + "".join(statements[:half]) + "end;\n"),
            "geneA.run2.t": lambda p: write(p, header + "".join(statements[half:]) + "end;\n"),
            "geneA.t": lambda p: shutil.copy(os.path.join(MRBAYES, "geneA.t"), p),
            "gene+B.t": lambda p: write_named(os.path.join(MRBAYES, "geneB.t"), p, "nexus"),
        })
        write(os.path.join(runs, "pooled.txt"), "geneA.run1.t+geneA.run2.t gene++B.t\n")
        write(os.path.join(runs, "one.txt"), "geneA.t gene++B.t\n")
        pooled = [self.qesta(runs, ["--listfile", "pooled.txt", "--threads", str(n)]) for n in (1, 2, 7)]
        one = self.qesta(runs, ["--listfile", "one.txt"])
        for run in pooled[1:]:
            self.assertEqual(without_outfile(run.text(".txt")), without_outfile(pooled[0].text(".txt")))
        for name, trees in (("geneA.run1.t", half), ("geneA.run2.t", len(statements) - half), ("gene+B.t", 201)):
            self.assertIn("Read %d trees from tree file %s\n" % (trees, name), pooled[0].out)
        ours, theirs = pooled[0].report(), one.report()
        self.assertEqual(list(ours.totals), ["geneA.run1.t+geneA.run2.t", "gene+B.t", "average", "merged"])
        self.assertEqual(list(ours.totals.values()), list(theirs.totals.values()))
        self.assertEqual(ours.posterior_table(), theirs.posterior_table())
        self.assertEqual(pooled[0].text("-merged.tre"), one.text("-merged.tre"))

    def test_bad_names_stop_with_their_message(self):
        newick = self.folder("bad", {
            "a.nwk": lambda p: write(p, "(A,B,(C,D));\n"),
            "b.nwk": lambda p: write(p, "(A,B,(C,Homo_erectus));\n"),
            "list.txt": lambda p: write(p, "a.nwk b.nwk\n"),
        })
        for args, message in (
            (["--listfile", "list.txt"], "File b.nwk has taxa that the first file does not: Homo_erectus\n"),
            (["--treefile", "a.nwk", "--outgroup", "Homo_erectus"],
             "The outgroup (Homo_erectus) is not a taxon of file a.nwk, whose first taxa are A, B, C, D\n"),
        ):
            run = Run(BINARY, newick, args)
            self.addCleanup(run.close)
            self.assertEqual((run.status, run.err), (1, message))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
