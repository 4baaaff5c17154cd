#!/usr/bin/env python3
"""Reads the pages of an HTML test report with Python's own HTML parser: every link to a "TLink" or "DLink"
anchor must name an anchor of the page it points to. Prints one line per table row:
ROW <tab> page file <tab> row class <tab> cell texts separated by tabs; a broken link prints BROKEN and the
script ends with status 1."""

import html.parser
import os
import sys
import urllib.parse


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []
        self.rows = []
        self._row = None
        self._cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if a.get("id"):
            self.anchors.add(a["id"])
        if tag == "a" and a.get("name"):
            self.anchors.add(a["name"])
        if tag == "a" and a.get("href"):
            self.links.append(a["href"])
        if tag == "tr":
            self._row = [a.get("class") or "", []]
        if tag in ("td", "th") and self._row is not None:
            self._cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None and self._row is not None:
            self._row[1].append(" ".join("".join(self._cell).split()))
            self._cell = None
        if tag == "tr" and self._row is not None:
            self.rows.append(self._row)
            self._row = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)


def main(paths):
    pages = {}
    for path in paths:
        page = Page()
        with open(path, encoding="utf-8") as f:
            page.feed(f.read())
        page.close()
        pages[os.path.basename(path)] = page
    broken = 0
    for name, page in pages.items():
        for link in page.links:
            target, _, fragment = link.partition("#")
            if "TLink" not in fragment and "DLink" not in fragment:
                continue
            target = urllib.parse.unquote(target) if target else name
            if target not in pages or fragment not in pages[target].anchors:
                print("BROKEN\t%s\t%s" % (name, link))
                broken += 1
        for css, cells in page.rows:
            print("ROW\t%s\t%s\t%s" % (name, css, "\t".join(cells)))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
