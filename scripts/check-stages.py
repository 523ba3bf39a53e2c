#!/usr/bin/env python3
"""Checks that the CP engine's stages include in one direction only.

    check-stages.py <kessor folder> [--list]

Each folder of kessor/src and kessor/include/zovp is a stage; a stage includes only stages at its
own level or below (STAGES, lowest first). The check fails on an include line that runs upward,
printed as "<file> <included header>", and on a folder that has no stage. --list prints every
upward include line instead.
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
    faults = [f"folder without a stage: {folder}" for folder in sorted(unknown)]
    faults += [f"upward include: {line}" for line in found]
    for fault in faults:
        print(fault)
    print("no upward include lines" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
