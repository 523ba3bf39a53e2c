#!/usr/bin/env python3
"""Checks that the CP engine's stages include in one direction only.

    check-stages.py <kessor folder> [--list]

Each folder of kessor/src and kessor/include/zovp is a stage; a stage includes only stages at its
own level or below (STAGES, lowest first). The include lines that still run upward are listed, one
"<file> <included header>" a line, in <kessor folder>/stage_exceptions.txt: the check fails on an
upward include not listed there, on a listed one that is gone (so that the list only shrinks), and
on a folder that has no stage. --list prints every upward include line instead.
"""
import os
import re
import sys

# Lowest first; the stages of one line stand at one level.
STAGES = [
    ["kernel", "diagnostics"],
    ["vars"],
    ["constraints"],
    ["sched"],
    ["la", "catalog"],
    ["presolve", "convert"],
    ["solver"],
    ["search", "searchphase"],
    ["parallel", "refiner", "multipoint"],
    ["extraction"],
]
LEVEL = {stage: level for level, line in enumerate(STAGES) for stage in line}
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:zovp/)?([a-z_]+)/[^"]+)"', re.M)


def upward_includes(kessor):
    found = []
    unknown = set()
    for base in ("src", os.path.join("include", "zovp")):
        top = os.path.join(kessor, base)
        for folder in sorted(os.listdir(top)):
            if not os.path.isdir(os.path.join(top, folder)):
                continue
            if folder not in LEVEL:
                unknown.add(folder)
                continue
            for dirpath, _, files in os.walk(os.path.join(top, folder)):
                for name in sorted(files):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    for m in INCLUDE.finditer(text):
                        target = m.group(2)
                        if target in LEVEL and LEVEL[target] > LEVEL[folder]:
                            found.append(f"{os.path.relpath(path, kessor)} {m.group(1)}")
    return sorted(found), unknown


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    kessor = argv[1]
    found, unknown = upward_includes(kessor)
    if "--list" in argv:
        print("\n".join(found))
        return 0
    listed = set()
    exceptions = os.path.join(kessor, "stage_exceptions.txt")
    if os.path.exists(exceptions):
        with open(exceptions, encoding="utf-8") as f:
            listed = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    faults = [f"folder without a stage: {folder}" for folder in sorted(unknown)]
    faults += [f"upward include: {line}" for line in found if line not in listed]
    faults += [f"listed upward include no longer there (remove it from the list): {line}"
               for line in sorted(listed - set(found))]
    for fault in faults:
        print(fault)
    print(f"{len(found)} upward include lines, all listed" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
