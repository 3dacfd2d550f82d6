#!/usr/bin/env python3
"""Refuses an include or a link that runs against the layers.

Each folder is a library. The links are the ones CMake declares, written by
the build into a file of lines `name: link link ...`, bottom layer first. A
layer links only layers below it, and exactly those that the files of its
library (its headers and its sources but the unit tests, fuzz targets and
program mains) include: an include needs a link of its own, a link needs an
include, however many layers the link brings in besides. A unit test, a fuzz
target or a program main is built over the library, so it may include its
own folder's headers and those of every layer the library reaches, directly
or through another; a unit test or a fuzz target may also include the shared
test helpers in tests/.

Usage: check_layers.py LAYERS_FILE SOURCE_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]*)"', re.MULTILINE)
TEST_HELPERS = "tests"
BUILT_OVER_THE_LIBRARY = ("_test.cc", "_fuzz.cc", "_main.cc")
OVER_THE_TEST_HELPERS = ("_test.cc", "_fuzz.cc")


def read_links(text):
    """The direct links of each layer, from the lines the build writes, in
    their order."""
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
    """The refusals, one text each; none when every include and every link
    keeps to the layers. Gives the number of files read as well."""
    refusals = []
    files = 0
    earlier = set()
    for layer in links:
        direct = set(links[layer]) & set(links)
        for link in sorted(direct - earlier):
            refusals.append(f"{layer} links {link}, which is not below it")
        earlier.add(layer)
        reached = below(links, layer) - {layer}
        used = set()
        folder = os.path.join(root, layer)
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cc")):
                continue
            files += 1
            in_library = not name.endswith(BUILT_OVER_THE_LIBRARY)
            is_test = name.endswith(OVER_THE_TEST_HELPERS)
            lower = direct if in_library else reached
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                header = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                where = f"{layer}/{name}:{line}"
                top = header.split("/")[0] if "/" in header else None
                if in_library:
                    used.add(top)
                if top == layer or top in lower or (is_test and top == TEST_HELPERS):
                    continue
                if top is None:
                    refusals.append(f'{where}: "{header}" names no folder')
                elif top in links:
                    verb = "links" if in_library else "reaches"
                    lower_text = ", ".join(sorted(lower)) or "nothing"
                    refusals.append(f'{where}: includes "{header}", but {layer} {verb} only {lower_text}')
                else:
                    refusals.append(f'{where}: includes "{header}" from outside the layers')
        for link in sorted(direct - used):
            refusals.append(f"{layer} links {link}, but no file of its library includes it")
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
        print(f"{len(refusals)} includes or links against the layers")
        return 1
    print(f"{files} files of {len(links)} layers keep to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
