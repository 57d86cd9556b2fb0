#!/usr/bin/python3
"""Writes renumbered.t (the trees of sampler.t under another taxon numbering) and
renumbered-expected.txt (the same trees labelled with sampler.t's numbers), both with DendroPy."""
import dendropy

trees = dendropy.TreeList.get(path="sampler.t", schema="nexus", preserve_underscores=True)
names = [t.label for t in trees.taxon_namespace]          # in sampler.t's translate order
new_number = {name: len(names) - i for i, name in enumerate(names)}


def newick(tree, number_of):
    copy = dendropy.Tree(tree)
    for leaf in copy.leaf_node_iter():
        leaf.label, leaf.taxon = str(number_of[leaf.taxon.label]), None
    return copy.as_string(schema="newick", suppress_rooting=True, suppress_leaf_node_labels=False).strip().rstrip(";")


with open("renumbered.t", "w") as out:
    out.write("#NEXUS\nbegin trees;\n  translate\n")
    entries = sorted(names, key=lambda name: new_number[name])
    out.write(",\n".join("    %d %s" % (new_number[name], name) for name in entries) + ";\n")
    for i, tree in enumerate(trees):
        out.write("  tree t%d = [&U] %s;\n" % (i, newick(tree, new_number)))
    out.write("end;\n")

with open("renumbered-expected.txt", "w") as out:
    for tree in trees:
        out.write(newick(tree, {name: i + 1 for i, name in enumerate(names)}) + "\n")
