#!/usr/bin/python3
"""The page (--html, PREFIX.html) and its SVG files, and the page rendered in a real browser.

The SVG files must be well-formed XML and stand in the page as they are; the page must load
nothing (no script, no link, no source); headless Chromium must render the README's example
page with every figure, taxon and subset in its DOM, and a screenshot that is not blank.
Without Chromium (not installable here) the browser checks are skipped with a note.
Called with the qesta binary and tests/data.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qesta_output import Run  # noqa: E402

BINARY, DATA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
EXAMPLES = os.path.normpath(os.path.join(DATA, "..", "..", "examples"))
BEAST = os.path.join(DATA, "samplers", "beast")
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
SVG = "{http://www.w3.org/2000/svg}"


def png_pixels(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    step = 3 if colour == 2 else 4
    raw, stride, rows, previous = zlib.decompress(idat), width * step, [], bytearray(width * step)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows


class PageRun:
    """A run with --html in a directory: the page, its figures and the report's taxa."""

    def __init__(self, directory, args):
        self.run = Run(BINARY, directory, args + ["--html"])
        assert self.run.status == 0, self.run.err
        self.page = self.run.text(".html")
        self.taxa = self.run.report().taxa
        self.figures = {}
        for name in ("tree", "mapped", "subsets", "heatmap"):
            if os.path.exists("%s-%s.svg" % (self.run.prefix, name)):
                self.figures[name] = self.run.text("-%s.svg" % name)


class Checks:
    """Checks on the files, for the run the subclass makes (RUN) and the figures it expects (FIGURES)."""

    def test_figures_written_well_formed_and_in_the_page(self):
        self.assertEqual(sorted(self.RUN.figures), sorted(self.FIGURES))
        for name, svg in self.RUN.figures.items():
            root = ET.fromstring(svg)
            self.assertEqual(root.tag, SVG + "svg", name)
            self.assertGreater(float(root.get("width")), 0)
            self.assertIn(svg, self.RUN.page, name)

    def test_page_loads_nothing(self):
        page = self.RUN.page
        for pattern in (r"<script", r"<link", r"\ssrc=", r"\shref=", r"@import", r"url\((?!#)"):
            self.assertIsNone(re.search(pattern, page), pattern)
        self.assertEqual(set(re.findall(r"https?://[^\s\"'<>]+", page)), {"http://www.w3.org/2000/svg"})

    def test_tree_names_every_taxon_once(self):
        root = ET.fromstring(self.RUN.figures["tree"])
        tips = [t.text for t in root.iter(SVG + "text") if t.get("class") == "tip"]
        self.assertEqual(sorted(tips), sorted(self.RUN.taxa))


class ExamplePage(Checks, unittest.TestCase):
    """The README's example run, rendered in Chromium."""
    FIGURES = ["tree", "mapped", "subsets", "heatmap"]

    @classmethod
    def setUpClass(cls):
        cls.RUN = PageRun(EXAMPLES, ["--listfile", "genes.txt", "--skip", "250", "--mapto", "species-tree.tre",
                                     "--details"])
        cls.browser_dir = tempfile.TemporaryDirectory(prefix="qesta-chromium-")

    @classmethod
    def tearDownClass(cls):
        cls.RUN.run.close()
        cls.browser_dir.cleanup()

    def chromium(self, *args):
        if not CHROMIUM:
            self.skipTest("Chromium is not installed (Debian package chromium): the page was not rendered")
        command = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--user-data-dir=" +
                   os.path.join(self.browser_dir.name, "profile")] + list(args) + [
                       "file://" + self.RUN.run.prefix + ".html"]
        return subprocess.run(command, capture_output=True, text=True, timeout=120, cwd=self.browser_dir.name)

    def test_dom_holds_every_figure_taxon_and_subset(self):
        dom = self.chromium("--dump-dom").stdout
        self.assertIn("</html>", dom)
        for name in self.FIGURES:
            self.assertRegex(dom, r'<h2 id="%s">[^<]+</h2>\s*<p[^>]*>[^<]+</p>\s*<div class="figure">\s*<svg' % name)
        self.assertEqual(dom.count("<svg"), len(self.FIGURES))
        for taxon in self.RUN.taxa:
            self.assertIn(">%s</text>" % taxon, dom, taxon)
        for subset in ("gene1.t", "gene2.t", "gene3.t"):
            self.assertIn(">%s</text>" % subset, dom, subset)
            self.assertIn("<td>%s</td>" % subset, dom, subset)

    def test_screenshot_is_not_blank(self):
        shot = os.path.join(self.browser_dir.name, "page.png")
        self.chromium("--screenshot=" + shot, "--window-size=1000,1400", "--hide-scrollbars")
        with open(shot, "rb") as f:
            width, height, step, rows = png_pixels(f.read())
        self.assertEqual((width, height), (1000, 1400))
        colours = set()
        dark = 0
        for row in rows[::4]:
            for x in range(0, width * step, step * 4):
                pixel = row[x:x + 3]
                colours.add(pixel)
                dark += sum(pixel) < 384
        self.assertGreater(len(colours), 20)  # text, bars, marks and their colours
        self.assertGreater(dark, 500)


class OneTreeFilePage(Checks, unittest.TestCase):
    """A --treefile run: one subset, no mapped tree."""
    FIGURES = ["tree", "subsets", "heatmap"]

    @classmethod
    def setUpClass(cls):
        cls.RUN = PageRun(EXAMPLES, ["--treefile", "gene1.t", "--skip", "250"])

    @classmethod
    def tearDownClass(cls):
        cls.RUN.run.close()

    def test_no_dissonance_legend(self):
        self.assertNotIn("D:", self.RUN.figures["tree"])
        self.assertNotIn("merged D", self.RUN.figures["subsets"])


class StarPage(Checks, unittest.TestCase):
    """A sample whose consensus is the star tree: drawn as such, no clade marked."""
    FIGURES = ["tree", "subsets", "heatmap"]

    @classmethod
    def setUpClass(cls):
        cls.RUN = PageRun(os.path.join(DATA, "consensus"), ["--treefile", "star.nex"])

    @classmethod
    def tearDownClass(cls):
        cls.RUN.run.close()

    def test_no_clade_marked(self):
        self.assertNotIn("<circle", self.RUN.figures["tree"])


class RootedPage(Checks, unittest.TestCase):
    """Two BEAST chains of rooted trees, mapped onto a rooted tree."""
    FIGURES = ["tree", "mapped", "subsets", "heatmap"]

    @classmethod
    def setUpClass(cls):
        cls.RUN = PageRun(BEAST, ["--listfile", "runs.txt", "--rooted", "--mapto", "mcc.tre", "--maptorooted"])

    @classmethod
    def tearDownClass(cls):
        cls.RUN.run.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
