#!/usr/bin/env python3
"""Refuses an include that runs against the layers.

Each folder is a library that links only the layers below it. The links are
the ones CMake declares, written by the build into a file of lines
`name: link link ...`. A file in a folder may include its own folder's
headers and those of every library its folder links, directly or through
another; a unit test may also include the shared test helpers in tests/.

Usage: check_layers.py LAYERS_FILE SOURCE_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]*)"', re.MULTILINE)
TEST_HELPERS = "tests"


def read_links(text):
    """The direct links of each layer, from the lines the build writes."""
    links = {}
    for line in text.splitlines():
        if line.strip():
            name, _, rest = line.partition(":")
            links[name.strip()] = rest.split()
    return links


def below(links, layer):
    """Every layer that `layer` links, directly or through another."""
    seen = set()
    todo = list(links.get(layer, []))
    while todo:
        link = todo.pop()
        if link not in seen:
            seen.add(link)
            todo.extend(links.get(link, []))
    return seen


def check(links, root):
    """The refusals, one text each; none when every include keeps to the
    layers. Gives the number of files read as well."""
    refusals = []
    files = 0
    for layer in sorted(links):
        lower = below(links, layer)
        if layer in lower:
            refusals.append(f"{layer} links itself through {', '.join(sorted(lower - {layer}))}")
            continue
        allowed = {layer} | lower
        folder = os.path.join(root, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cc")):
                continue
            files += 1
            is_test = name.endswith("_test.cc")
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                header = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = f"{layer}/{name}:{line}"
                top = header.split("/")[0] if "/" in header else None
                if top in allowed or (is_test and top == TEST_HELPERS):
                    continue
                if top is None:
                    refusals.append(f'{where}: "{header}" names no folder')
                elif top in links:
                    links_text = ", ".join(sorted(lower)) or "nothing"
                    refusals.append(
                        f'{where}: includes "{header}", but {layer} links only {links_text}')
                else:
                    refusals.append(f'{where}: includes "{header}" from outside the layers')
    return refusals, files


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(argv[1], encoding="utf-8") as f:
        links = read_links(f.read())
    refusals, files = check(links, argv[2])
    for refusal in refusals:
        print(refusal)
    if refusals:
        print(f"{len(refusals)} includes against the layers")
        return 1
    print(f"{files} files of {len(links)} layers keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
