#!/usr/bin/env python3
"""Checks the headers of an installed package as a user's program meets them.

    check_public_headers.py INCLUDE_DIR LIBRARY_FOLDER...

Every header lies in include/driftfield/<library folder>/ of one of the given libraries (but
include/driftfield/Engine.h, which includes all of them), and
everything it declares stands inside namespace driftfield: after comments, strings and
preprocessor lines are taken out, nothing but `namespace driftfield { ... }` is left at the
top level, and every macro it defines starts with DRIFTFIELD_. Prints one line per fault and
exits 1 when there is any.
"""

import pathlib
import re
import sys

NAMESPACE = "driftfield"
# Declarations of an outside library's own types, which must stay where that library puts them.
FOREIGN_DECLARATIONS = {"struct GLFWwindow;"}
TOKEN = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|[{}]|[^\s{}"\'/]+|/',
    re.S,
)


def top_level_faults(text):
    """What the header declares outside namespace driftfield, as short descriptions."""
    # Preprocessor lines (with their continuations) declare nothing.
    code = re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", text, flags=re.M)
    faults = []
    depth = 0
    pending = []  # the words at the top level since the last block
    for match in TOKEN.finditer(code):
        token = match.group(0)
        if token.startswith(("//", "/*")):
            continue
        if token == "{":
            if depth == 0:
                if pending != ["namespace", NAMESPACE]:
                    faults.append(" ".join(pending) or "{")
                pending = []
            depth += 1
        elif token == "}":
            depth -= 1
        elif depth == 0:
            pending.append(token)
            if " ".join(pending) in FOREIGN_DECLARATIONS:
                pending = []
    if pending:
        faults.append(" ".join(pending))
    return faults


def macro_faults(text):
    names = re.findall(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)", text, flags=re.M)
    return [name for name in names if not name.startswith("DRIFTFIELD_")]


def main():
    include_dir = pathlib.Path(sys.argv[1])
    allowed = {pathlib.PurePosixPath(folder) for folder in sys.argv[2:]}
    root = include_dir / NAMESPACE
    faults = []
    headers = sorted(p for p in root.rglob("*") if p.is_file())
    for header in headers:
        folder = pathlib.PurePosixPath(header.parent.relative_to(root).as_posix())
        shown = header.relative_to(include_dir)
        if folder not in allowed and shown.as_posix() != f"{NAMESPACE}/Engine.h":
            faults.append(f"{shown}: not in the folder of a library")
            continue
        text = header.read_text()
        for fault in top_level_faults(text):
            faults.append(f"{shown}: outside namespace {NAMESPACE}: {fault[:80]}")
        for name in macro_faults(text):
            faults.append(f"{shown}: macro {name} does not start with DRIFTFIELD_")
    for line in faults:
        print(line)
    if not headers:
        print(f"no headers under {root}")
        return 1
    print(f"{len(headers)} headers, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
