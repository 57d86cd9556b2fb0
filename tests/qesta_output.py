"""Running the qesta binary and reading what it writes, for the Python tests.

Clades are handled as frozensets of taxon names; a report's pattern strings are turned
into names through its taxon listing (one pattern character per taxon, in listing order).
"""
import os
import subprocess
import tempfile


class Run:
    """One qesta run in cwd with its output in a fresh directory; the files are read after the run."""

    def __init__(self, binary, cwd, args):
        self._dir = tempfile.TemporaryDirectory(prefix="qesta-samplers-")
        self.prefix = os.path.join(self._dir.name, "out")
        proc = subprocess.run([binary] + args + ["--outfile", self.prefix], cwd=cwd, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=600)
        self.status, self.out, self.err = proc.returncode, proc.stdout, proc.stderr

    def text(self, suffix):
        with open(self.prefix + suffix, encoding="utf-8") as f:
            return f.read()

    def report(self):
        return Report(self.text(".txt"))

    def tree(self, name):
        """The clades of a written tree file ("majrule", "merged", "mapped"), as names to figures."""
        return tree_clades(self.text("-%s.tre" % name))

    def close(self):
        self._dir.cleanup()


def parse_rows(lines):
    """Whitespace-separated rows up to the first empty line."""
    rows = []
    for line in lines:
        if not line.strip():
            break
        rows.append(line.split())
    return rows


class Report:
    """The tables of a report file."""

    def __init__(self, text):
        self.text = text
        lines = text.split("\n")
        self.taxa = self._taxa(lines)
        self.totals = {}
        self.tables = {}
        for i, line in enumerate(lines):
            if line.split()[:2] == ["treefile", "unique"]:
                for row in parse_rows(lines[i + 1:]):
                    self.totals[row[0]] = row[1:]
            elif line.startswith("Clades sorted by "):
                self.tables[line] = self._clade_rows(lines[i + 2:])

    @staticmethod
    def _taxa(lines):
        start = lines.index("Order of taxa in split representations:") + 1
        return [line.split(None, 1)[1] for line in _listing(lines[start:])]

    def _clade_rows(self, lines):
        return [(self.clade(row[-1]), [float(x) for x in row[:-1]]) for row in parse_rows(lines)]

    def clade(self, pattern):
        assert len(pattern) == len(self.taxa), pattern
        return frozenset(name for name, c in zip(self.taxa, pattern) if c == "*")

    def posterior_table(self):
        """Clade -> w of the table of clades sorted by merged clade posterior."""
        rows = self.table("Clades sorted by merged clade posterior")
        return {clade: figures[0] for clade, figures in rows}

    def table(self, title_start):
        matches = [rows for title, rows in self.tables.items() if title.startswith(title_start)]
        assert len(matches) == 1, title_start
        return matches[0]


def _listing(lines):
    for line in lines:
        fields = line.split(None, 1)
        if len(fields) != 2 or not fields[0].isdigit():
            return
        yield line


def translate_names(text):
    """Taxon number -> name of the first translate statement of a NEXUS tree file."""
    lower = text.lower()
    start = lower.index("translate") + len("translate")
    body = text[start:text.index(";", start)]
    names = {}
    for entry in body.split(","):
        number, name = entry.split(None, 1)
        names[int(number)] = name.strip().strip("'")
    return names


def tree_statements(text):
    """The descriptions of the tree statements of a NEXUS tree file."""
    out = []
    for line in text.splitlines():
        fields = line.strip().split(None, 1)
        if len(fields) == 2 and fields[0].lower() == "tree":
            out.append(line[line.index("=") + 1:].strip().rstrip(";"))
    return out


def parse_annotations(comment_body):
    """'&a=1,b={2,3},c="x"' -> {'a': '1', 'b': '{2,3}', 'c': '"x"'}."""
    fields, depth, current = [], 0, ""
    for c in comment_body.lstrip("&"):
        depth += (c == "{") - (c == "}")
        if c == "," and depth == 0:
            fields.append(current)
            current = ""
        else:
            current += c
    fields.append(current)
    return dict(f.split("=", 1) for f in fields if "=" in f)


def newick_clades(newick):
    """(leaf labels below each internal node, annotations of its comments) in closing order."""
    stack, clades, last, i = [[]], [], None, 0
    while i < len(newick):
        c = newick[i]
        if c == "(":
            stack.append([])
        elif c == ")":
            members = frozenset(stack.pop())
            stack[-1].extend(members)
            last = {}
            clades.append((members, last))
        elif c == "[":
            end = newick.index("]", i)
            if last is not None and newick[i + 1] == "&":
                last.update(parse_annotations(newick[i + 1:end]))
            i = end
        elif c == ":":
            while i + 1 < len(newick) and newick[i + 1] not in ",)[":
                i += 1
        elif c == ",":
            last = None
        elif not c.isspace() and c != ";":
            start = i
            while i + 1 < len(newick) and newick[i + 1] not in ",):[":
                i += 1
            stack[-1].append(newick[start:i + 1].strip())
            last = None
        i += 1
    return clades


def tree_clades(nexus_text, which=0):
    """Internal clades of one tree of a NEXUS file as frozensets of names -> annotations."""
    names = translate_names(nexus_text)
    newick = tree_statements(nexus_text)[which]
    return {frozenset(names[int(label)] for label in members): notes
            for members, notes in newick_clades(newick)}


def polarized(clade, all_taxa, outgroup):
    """The side of a bipartition without the outgroup (None: clades of rooted trees as they are)."""
    if outgroup is not None and outgroup in clade:
        return frozenset(all_taxa) - clade
    return clade
