#!/usr/bin/env python3
"""Reads the pages of one HTML test report with Python's own HTML parser and prints what a reader would find,
as JSON: per page the element names and attribute names used, the ids, the rows (class and cell texts), the
texts, the links; and every "#TLink"/"#DLink" link that does not resolve to an id of the page it names.

Usage: reportcheck.py PAGE...   (the pages of one report, in one folder)
"""
import json
import os
import sys
import urllib.parse
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = set()
        self.attributes = set()
        self.ids = []
        self.links = []
        self.images = []
        self.rows = []
        self.texts = []
        self.title = ""
        self._row = None
        self._cell = None
        self._in_title = False

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        values = dict(attrs)
        for name, _ in attrs:
            self.attributes.add(name)
        if "id" in values:
            self.ids.append(values["id"])
        if tag == "a" and "href" in values:
            self.links.append(values["href"])
        if tag == "img":
            self.images.append({"src": values.get("src", ""), "alt": values.get("alt", "")})
        if tag == "tr":
            self._row = {"class": values.get("class", ""), "cells": []}
            self.rows.append(self._row)
        if tag == "td" and self._row is not None:
            self._cell = ""
        if tag == "title":
            self._in_title = True

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "td" and self._row is not None and self._cell is not None:
            self._row["cells"].append(self._cell)
            self._cell = None
        if tag == "tr":
            self._row = None
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        self.texts.append(data)
        if self._cell is not None:
            self._cell += data
        if self._in_title:
            self.title += data


def main(paths):
    pages = {}
    for path in paths:
        page = Page()
        with open(path, encoding="utf-8") as f:
            page.feed(f.read())
        page.close()
        pages[os.path.basename(path)] = page

    unresolved = []
    for name, page in pages.items():
        for href in page.links:
            if "#TLink" not in href and "#DLink" not in href:
                continue
            target, _, fragment = href.partition("#")
            target = urllib.parse.unquote(target) if target else name
            if target not in pages or fragment not in pages[target].ids:
                unresolved.append(name + ": " + href)

    result = {
        "pages": {
            name: {
                "title": page.title,
                "tags": sorted(page.tags),
                "attributes": sorted(page.attributes),
                "ids": page.ids,
                "links": page.links,
                "images": page.images,
                "rows": page.rows,
                "texts": page.texts,
            }
            for name, page in pages.items()
        },
        "unresolved": unresolved,
    }
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1:])
