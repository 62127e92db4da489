#!/usr/bin/env python3
"""Reads an Atom feed as feed readers do and checks it against the Atom schema.

Usage: check_atom.py FEED SCHEMA.rng
Exits 0 when Python's feedparser reads the feed without complaint (no bozo), every entry has
what a reader shows (title, link, id, author, updated), and xmllint finds the feed valid
against the RELAX NG schema of RFC 4287.
"""
import subprocess
import sys

import feedparser


def main():
    feed_file, schema = sys.argv[1], sys.argv[2]
    with open(feed_file, 'rb') as f:
        parsed = feedparser.parse(f.read())
    problems = []
    if parsed.bozo:
        problems.append('feedparser: %r' % parsed.bozo_exception)
    if parsed.version != 'atom10':
        problems.append('not read as Atom 1.0: %r' % parsed.version)
    for entry in parsed.entries:
        for field in ('title', 'link', 'id', 'author', 'updated'):
            if not entry.get(field):
                problems.append('entry %r lacks %s' % (entry.get('id'), field))
    lint = subprocess.run(['xmllint', '--noout', '--relaxng', schema, feed_file],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        problems.append('xmllint: ' + lint.stderr.strip())
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
