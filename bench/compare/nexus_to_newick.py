#!/usr/bin/env python3
"""Writes the trees of a NEXUS tree file as Newick lines, taxon numbers replaced
by the names of its translate statement and comments dropped.
usage: nexus_to_newick.py IN.t OUT.nwk"""
import re
import sys


def main():
    text = open(sys.argv[1]).read()
    text = re.sub(r"\[[^\]]*\]", "", text)
    translate = re.search(r"translate(.*?);", text, re.S | re.I)
    names = {}
    for entry in translate.group(1).split(","):
        number, name = entry.split()
        names[number] = name
    label = re.compile(r"(?<=[(,])\s*([^(),:;\s]+)")
    with open(sys.argv[2], "w") as out:
        for match in re.finditer(r"^\s*tree\s+[^=]*=\s*(\S+?);", text, re.M | re.I):
            out.write(label.sub(lambda m: names[m.group(1)], match.group(1)) + ";\n")


main()
