#!/usr/bin/env python3
"""Fails on an include in the program that runs back up its layers, or on a
circle among its parts (a part is a header with its source file).

Layers, lowest first: platform (the data and the services' face), chipset and
editors, control. A part may include its own layer or the ones below.

Usage: check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

LAYERS = {"platform": 0, "chipset": 1, "editors": 1, "control": 2}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def part(path):
    """control/startup.cpp and control/startup.h are the part control/startup."""
    return str(pathlib.PurePosixPath(path).with_suffix(""))


def main(src):
    root = pathlib.Path(src) / "src"
    uses = {}
    problems = []
    for folder in LAYERS:
        for f in sorted((root / folder).glob("*.[ch]*")):
            name = f"{folder}/{f.name}"
            here = part(name)
            uses.setdefault(here, set())
            for target in INCLUDE.findall(f.read_text()):
                layer = target.split("/")[0]
                if layer not in LAYERS:
                    continue
                if LAYERS[layer] > LAYERS[folder]:
                    problems.append(f"{name} includes {target}, a layer above it")
                if part(target) != here:
                    uses[here].add(part(target))

    # Depth-first search; a part met again while still on the path closes a circle.
    state = {}
    path = []

    def visit(p):
        state[p] = "open"
        path.append(p)
        for q in sorted(uses.get(p, ())):
            if state.get(q) == "open":
                circle = path[path.index(q):] + [q]
                problems.append("circle: " + " -> ".join(circle))
            elif q not in state:
                visit(q)
        path.pop()
        state[p] = "done"

    for p in sorted(uses):
        if p not in state:
            visit(p)

    for line in problems:
        print(line)
    if not problems:
        print(f"layers: {len(uses)} parts, no include runs up, no circle")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
