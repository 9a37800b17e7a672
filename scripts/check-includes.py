#!/usr/bin/env python3
"""Fails when a project include runs against the arrows between layers.

plugin -> reports -> jobs -> framework -> lang -> (controls, runtime) -> platform: a layer
includes itself and what lies below it. The plug-in (runtime up to plugin) also includes the
contract headers of the sibling libraries (a header directly in a suite/libs/<library>/ folder,
or in suite/merx52s/). The suite includes itself, platform/, runtime/, the plug-in's contract
headers and the controller ABI header. Nothing in platform/ includes anything outside it.
tests/ and bench/ include anything; the generated Edition.h is open to all, but only a file that
names the edition includes it (anywhere, tests and benchmarks too): every other object then
compiles the same in both editions' trees, and the second tree takes it from the compiler cache.

Usage: check-includes.py [root]   (the checkout's root by default)
"""
import pathlib
import re
import sys

BELOW = {
    "platform": set(),
    "runtime": {"platform"},
    "controls": {"platform"},
    "lang": {"controls", "runtime", "platform"},
    "framework": {"lang", "controls", "runtime", "platform"},
    "jobs": {"framework", "lang", "controls", "runtime", "platform"},
    "reports": {"jobs", "framework", "lang", "controls", "runtime", "platform"},
    "plugin": {"reports", "jobs", "framework", "lang", "controls", "runtime", "platform"},
    "suite": {"platform", "runtime"},
}
PLUGIN_LAYERS = {"runtime", "controls", "lang", "framework", "jobs", "reports", "plugin"}
OPEN_TO_ALL = {"Edition.h"}
CONTROLLER_ABI = "plugin/ControllerAbi.h"
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
EDITION_NAMES = re.compile(r"\b(KrEdition(70|90)?|KR_EDITION_NUMBER|TEditionOf)\b")
EDITION_FOLDERS = list(BELOW) + ["tests", "bench"]


def is_contract_header(target):
    parts = target.split("/")
    if len(parts) == 4 and parts[:2] == ["suite", "libs"]:
        return True
    return len(parts) == 3 and parts[:2] == ["suite", "merx52s"] and parts[2].endswith(".h")


def allowed(layer, target):
    if target in OPEN_TO_ALL:
        return True
    head = target.split("/")[0]
    if head == layer or head not in BELOW:
        # Own layer, or not a project path (a system or generated header in quotes).
        return True
    if head in BELOW[layer]:
        return True
    if head == "suite" and layer in PLUGIN_LAYERS:
        return is_contract_header(target)
    return layer == "suite" and target == CONTROLLER_ABI


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    faults = []
    for layer in BELOW:
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if not allowed(layer, target):
                    line = text.count("\n", 0, match.start()) + 1
                    faults.append(f"{path.relative_to(root)}:{line}: {layer}/ may not include \"{target}\"")
    for top in EDITION_FOLDERS:
        folder = root / top
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            edition = next((m for m in INCLUDE.finditer(text) if m.group(1) == "Edition.h"), None)
            if edition and not EDITION_NAMES.search(text):
                line = text.count("\n", 0, edition.start()) + 1
                faults.append(f"{path.relative_to(root)}:{line}: includes \"Edition.h\" but names no edition")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the layer arrows or of an unused Edition.h", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
