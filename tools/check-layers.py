#!/usr/bin/env python3
"""Fails when a source file includes a header of a higher layer, or a core layer uses Qt.

Layers, lowest first; each may include its own headers and those of the layers below it:
  base -> platform -> services -> engine -> editing -> formats -> app -> gui
Usage: check-layers.py [BUILD_DIR]  (with a build folder, the core libraries' symbols are checked too)
"""
import pathlib
import re
import subprocess
import sys

LAYERS = ["base", "platform", "services", "engine", "editing", "formats", "app", "gui"]
CORE = LAYERS[:LAYERS.index("gui")]
RANK = {name: i for i, name in enumerate(LAYERS)}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/|qt\w*\.h$)")

root = pathlib.Path(__file__).resolve().parent.parent
faults = []
for layer in LAYERS:
    folder = root / layer
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        rel = path.relative_to(root)
        for m in INCLUDE.finditer(text):
            kind, name = m.groups()
            line = text.count("\n", 0, m.start()) + 1
            if kind == '"':
                top = name.split("/", 1)[0]
                if top in RANK and RANK[top] > RANK[layer]:
                    faults.append(f"{rel}:{line}: {layer}/ may not include {name} (a higher layer)")
            elif layer in CORE and QT_HEADER.match(name):
                faults.append(f"{rel}:{line}: {layer}/ is Qt-free but includes <{name}>")

if len(sys.argv) > 1:
    build = pathlib.Path(sys.argv[1])
    qt_symbol = re.compile(r"\bQ[A-Z]\w*::|\bqt_\w+|\bQt::")
    for layer in CORE:
        lib = build / f"libquillmar_{layer}.a"
        if not lib.exists():
            faults.append(f"{lib}: missing (build the project first)")
            continue
        out = subprocess.run(["nm", "-C", "--undefined-only", str(lib)], capture_output=True, text=True,
                             check=True).stdout
        for sym in sorted({l.split(" U ", 1)[-1].strip() for l in out.splitlines() if " U " in l}):
            if qt_symbol.search(sym):
                faults.append(f"{lib.name}: uses the Qt symbol {sym}")

for f in faults:
    print(f)
if faults:
    print(f"{len(faults)} layering fault(s)")
    sys.exit(1)
print("layers: every include goes down; the core layers use no Qt")
