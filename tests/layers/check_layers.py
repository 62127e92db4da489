#!/usr/bin/env python3
"""Checks that the source folders form layers: each includes only folders below it."""
import pathlib
import re
import sys

# Lowest first.
LAYERS = ["text", "platform", "web", "discuz", "store", "window", "lists", "monitor", "feed",
          "handlers", "app", "daemon"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def main(src: pathlib.Path) -> int:
    rank = {name: i for i, name in enumerate(LAYERS)}
    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    wrong = [f"src/{name}: a folder the layers do not name" for name in folders if name not in rank]
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if included in rank and folder in rank and rank[included] > rank[folder]:
                wrong.append(f"{path.relative_to(src.parent)} includes {included}/, a layer above it")
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
