#!/usr/bin/env python3
"""Fails on an include that crosses the layers of src/ the wrong way, on a
folder of src/ the check does not know (or a known one that is gone), on a
circle among the parts (a part is a header with its source file), on a file that
opens another layer's namespace and on an unscoped enumeration of the program.

The layers, as data in MAY_INCLUDE: the program (platform, chipset and editors,
control, each including only the ones below it); the two back ends behind the
services' face (machine, dos); what the front ends share (portable); the front
ends (host, web), which never include each other.

Usage: check_layers.py SOURCE_DIR   (the folder holding src/)
"""
import os
import pathlib
import re
import sys

PROGRAM = ("platform", "chipset", "editors", "control")

# What the files of each folder of src/ may include besides their own folder:
# a folder name allows all of it, a path (folder/file) only that file.
MAY_INCLUDE = {
    # The program, lowest first: the data and the services' face, the items'
    # editors and the chipset's, the start, the check, the menu and the commit.
    "platform": (),
    "chipset": ("platform",),
    "editors": ("platform",),
    "control": ("platform", "chipset", "editors"),
    # The back ends of the services: they know the program only by its face
    # (and the CMOS register map, constants every layer shares).
    "machine": ("platform/services.h", "platform/cmos_map.h"),
    "dos": ("platform",),
    # What the terminal, the batch runs and the page share.
    "portable": PROGRAM + ("machine",),
    # The front ends.
    "host": PROGRAM + ("machine", "portable"),
    "web": PROGRAM + ("machine", "portable"),
}

# The namespace each layer's names stand in; a file opens no other layer's. The
# program and the DOS back end stand in the global namespace.
NAMESPACE = {"machine": "at", "portable": "portable", "host": "host", "web": "web"}
OPENED = re.compile(r"^\s*namespace\s+([A-Za-z_]\w*)\s*\{", re.M)
UNSCOPED_ENUM = re.compile(r"^\s*enum\s+(?!class\b|struct\b)([A-Za-z_]\w*)", re.M)

# Files whose quoted includes are read: C and C++ sources and headers,
# assembly, and the extension-less standard headers the DOS build brings.
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".h", ".hpp", ".S", ".inc", ""}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def part(relative):
    """control/startup.cpp and control/startup.h are the part control/startup."""
    return str(pathlib.PurePosixPath(relative).with_suffix(""))


def allowed(folder, target):
    """Whether a file of folder may include target (a path below src/)."""
    if target.split("/")[0] == folder:
        return True
    return any(target == rule or target.startswith(rule + "/") for rule in MAY_INCLUDE[folder])


def resolve(root, source, name):
    """The path below src/ that an include of name in source means, as the
    compiler finds it: next to the source first, then below src/. None when it
    is neither and names no folder of src/. root is absolute and resolved."""
    for base in (source.parent, root):
        candidate = pathlib.Path(os.path.normpath(base / name))
        if root in candidate.parents and candidate.is_file():
            return candidate.relative_to(root).as_posix()
    if name.split("/")[0] in MAY_INCLUDE:
        return name  # a header not written yet: the compiler will say so
    return None


def folder_problems(root):
    problems = []
    present = {p.name for p in root.iterdir() if p.is_dir()}
    for name in sorted(present - MAY_INCLUDE.keys()):
        problems.append(f"src/{name}: a folder the layer check does not know; "
                        "give it its place in MAY_INCLUDE (scripts/check_layers.py)")
    for name in sorted(MAY_INCLUDE.keys() - present):
        problems.append(f"src/{name}: a layer of the check that src/ no longer has")
    for f in sorted(root.iterdir()):
        if f.is_file() and f.suffix in SOURCE_SUFFIXES - {""}:
            problems.append(f"src/{f.name}: a source outside every layer")
    return problems


def sources(root):
    """Every source file of every known folder, with its folder."""
    for folder in MAY_INCLUDE:
        for f in sorted((root / folder).rglob("*")):
            if f.is_file() and f.suffix in SOURCE_SUFFIXES:
                yield folder, f


def include_problems(root, uses):
    problems = []
    for folder, f in sources(root):
        name = f.relative_to(root).as_posix()
        here = part(name)
        uses.setdefault(here, set())
        for written in INCLUDE.findall(f.read_text(errors="replace")):
            target = resolve(root, f, written)
            if target is None:
                problems.append(f"src/{name} includes \"{written}\", which is in no folder of src")
                continue
            if not allowed(folder, target):
                may = ", ".join((folder,) + MAY_INCLUDE[folder])
                problems.append(f"src/{name} includes \"{written}\": {folder} may include only {may}")
            if part(target) != here:
                uses[here].add(part(target))
    return problems


def name_problems(root):
    problems = []
    for folder, f in sources(root):
        name = f.relative_to(root).as_posix()
        text = f.read_text(errors="replace")
        for opened in OPENED.findall(text):
            if opened in NAMESPACE.values() and opened != NAMESPACE.get(folder):
                own = f"namespace {NAMESPACE[folder]}" if folder in NAMESPACE else "the global namespace"
                problems.append(f"src/{name} opens namespace {opened}: {folder} stands in {own}")
        if folder in PROGRAM:
            for enum in UNSCOPED_ENUM.findall(text):
                problems.append(f"src/{name}: the enumeration {enum} is unscoped: "
                                "the program's enumerations are enum class")
    return problems


def circle_problems(uses):
    """Depth-first search; a part met again while still on the path closes a circle."""
    problems = []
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
    return problems


def main(source_dir):
    root = (pathlib.Path(source_dir) / "src").resolve()
    if not root.is_dir():
        print(f"{root}: no such folder")
        return 2
    uses = {}
    problems = folder_problems(root)
    problems += include_problems(root, uses)
    problems += circle_problems(uses)
    problems += name_problems(root)
    for line in problems:
        print(line)
    if not problems:
        print(f"layers: {len(MAY_INCLUDE)} folders, {len(uses)} parts, "
              "no include crosses a layer the wrong way, no circle, "
              "names in their layer's namespace")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
