#!/usr/bin/env python3
"""Writes a tree file with a translate statement again with its taxa named.

write_named.py FORM IN OUT, FORM one of
  nexus       NEXUS trees that name their taxa, no TAXA block
  nexus-taxa  the same, with a TAXA block
  newick      one Newick tree a line
Names are written as they stand in the translate statement, quoted when they
hold blanks or quotes. Comments in trees are kept in the NEXUS forms.
"""
import re
import sys


def quoted(name):
    if re.fullmatch(r"[^\s()\[\]{}/\\,;:=*'\"`+<>-]+", name):
        return name
    return "'" + name.replace("'", "''") + "'"


def read(path):
    text = open(path).read()
    body = re.search(r"[Tt]ranslate([\s\S]+?;)", text).group(1)
    names = {}
    for number, name in re.findall(r"(\d+)\s+'?([\s\S]+?)'?\s*[,;]", body):
        names[number] = name
    trees = re.findall(r"[Tt]ree\s+(\S+)\s*=\s*([^;]+);", text[text.index(body) + len(body):])
    return names, trees


def named(description, names):
    return re.sub(r"([(,]\s*)(\d+)", lambda m: m.group(1) + quoted(names[m.group(2)]), description)


def main(form, source, target):
    names, trees = read(source)
    with open(target, "w") as out:
        if form == "newick":
            for _, description in trees:
                out.write(re.sub(r"\[[^\]]*\]\s*", "", named(description, names)) + ";\n")
            return
        out.write("#NEXUS\n")
        if form == "nexus-taxa":
            labels = " ".join(quoted(names[k]) for k in sorted(names, key=int))
            out.write("begin taxa;\n  dimensions ntax=%d;\n  taxlabels %s;\nend;\n" % (len(names), labels))
        out.write("begin trees;\n")
        for name, description in trees:
            out.write("   tree %s = %s;\n" % (name, named(description, names)))
        out.write("end;\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
