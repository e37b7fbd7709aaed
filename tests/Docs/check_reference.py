#!/usr/bin/env python3
"""Builds the API reference as the `docs` target does, but as XML into a scratch folder and with
every doxygen warning an error, and checks that it lists every class and struct the public
headers define at namespace level.

    check_reference.py DOXYGEN DOXYFILE SOURCE_DIR SCRATCH_DIR

The public headers are the .h files of each library's folder under SOURCE_DIR, never those of
an Internal/ folder; a class counts when its definition starts a line (after its template
head, if any), and so does one a macro of the same header makes, line by line. Prints the
warnings and the classes the reference lacks, and exits 1 on either.
"""

import pathlib
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

DEFINITION = re.compile(r"^(?:template\s*<.*>\s*)?(?:class|struct)\s+([A-Za-z_]\w*)(?:\s+final)?\s*(?::|\{)")
CLASS_MACRO = re.compile(r"^#define\s+(\w+)\((\w+)\)\s*\\\n\s*class\s+\2\b", re.M)
MACRO_USE = re.compile(r"^(\w+)\((\w+)\)\s*$")
NAMESPACE_OPEN = re.compile(r"^namespace\s+(\w+)\s*\{")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace\b")
# What the reference is made with here, whatever the Doxyfile says.
OVERRIDES = """
GENERATE_HTML = NO
GENERATE_XML = YES
XML_PROGRAMLISTING = NO
WARN_AS_ERROR = FAIL_ON_WARNINGS
WARN_LOGFILE =
QUIET = YES
"""


def public_headers(source):
    return sorted(h for h in source.rglob("*.h") if "Internal" not in h.relative_to(source).parts)


def defined_classes(header):
    """The qualified names of the classes and structs header defines at namespace level
    (driftfield::TName)."""
    text = header.read_text()
    names = []
    scopes = []
    macros = {m.group(1) for m in CLASS_MACRO.finditer(text)}
    for line in text.splitlines():
        if NAMESPACE_OPEN.match(line):
            scopes.append(NAMESPACE_OPEN.match(line).group(1))
        elif NAMESPACE_CLOSE.match(line) and scopes:
            scopes.pop()
        else:
            definition = DEFINITION.match(line)
            made = MACRO_USE.match(line)
            if definition:
                names.append("::".join(scopes + [definition.group(1)]))
            elif made and made.group(1) in macros:
                names.append("::".join(scopes + [made.group(2)]))
    return names


def main():
    doxygen = sys.argv[1]
    doxyfile, source, scratch = (pathlib.Path(arg).resolve() for arg in sys.argv[2:5])
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    config = doxyfile.read_text() + OVERRIDES + f'OUTPUT_DIRECTORY = "{scratch}"\n'
    run = subprocess.run([doxygen, "-"], input=config, text=True, capture_output=True, cwd=scratch)
    faults = 0
    warnings = [line for line in (run.stdout + run.stderr).splitlines() if line.strip()]
    if run.returncode != 0 or warnings:
        print(f"doxygen exited with {run.returncode}:")
        print("\n".join(warnings))
        faults += 1

    index = scratch / "xml" / "index.xml"
    if not index.exists():
        print(f"doxygen wrote no {index}")
        return 1
    listed = set()
    for compound in ElementTree.parse(index).getroot().iter("compound"):
        if compound.get("kind") in ("class", "struct"):
            listed.add(compound.findtext("name"))
    expected = {}
    for header in public_headers(source):
        for name in defined_classes(header):
            expected[name] = header.relative_to(source)
    if not expected:
        print(f"no class found in the public headers under {source}")
        faults += 1
    missing = sorted(name for name in expected if name not in listed)
    for name in missing:
        print(f"{name} ({expected[name]}) is not in the reference")
    faults += len(missing)
    print(f"{len(expected)} classes and structs of the public headers, {len(listed)} in the reference, "
          f"{len(missing)} missing")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
