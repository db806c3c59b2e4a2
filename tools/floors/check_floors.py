#!/usr/bin/env python3
"""The floors of the driver: a file includes only headers of its own floor or
of a lower one, never a simulator header.

Floors, top to bottom: frame, bringup, services, hw, core. Besides the floors,
every floor may include the kernel layer (kernel/), the bridge kit (plx/), the
records shared with user mode (the headers of the shared include folder) and
standard headers; the floors above core may include the line-chip API
(proslic/) as well.

Usage: check_floors.py --root DRIVER_DIR --shared INCLUDE_DIR
Prints one line per broken rule, naming the file and the include, and exits
with 1 when there is any; 0 when every include keeps the rule.
"""

import argparse
import os
import re
import sys

FLOORS = ["core", "hw", "services", "bringup", "frame"]  # bottom first
PLATFORM_ALL = ("kernel/", "plx/")
PLATFORM_ABOVE_CORE = ("proslic/",)
SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def floor_of(rel):
    head = rel.replace(os.sep, "/").split("/", 1)[0]
    return head if head in FLOORS and "/" in rel.replace(os.sep, "/") else None


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2).strip()


def judge(root, shared, rel, kind, name):
    """The reason an include breaks the rule, or None."""
    own = floor_of(rel)
    own_rank = FLOORS.index(own)
    if name.startswith("sim/") or "/sim/" in name:
        return "a simulator header"
    head = name.split("/", 1)[0]
    if head in FLOORS and "/" in name:
        if FLOORS.index(head) > own_rank:
            return "the higher floor %s/ (from %s/)" % (head, own)
        return None
    if kind == '"':
        # A header beside the file belongs to the file's own floor.
        beside = os.path.join(root, os.path.dirname(rel), name)
        if os.path.isfile(beside):
            target = os.path.relpath(os.path.normpath(beside), root).replace(os.sep, "/")
            target_floor = floor_of(target)
            if target_floor is None:
                return "a header outside the floors"
            if FLOORS.index(target_floor) > own_rank:
                return "the higher floor %s/ (from %s/)" % (target_floor, own)
            return None
    if name.startswith(PLATFORM_ALL):
        return None
    if name.startswith(PLATFORM_ABOVE_CORE):
        return None if own != "core" else "the line-chip API, which core does not use"
    if "/" not in name and os.path.isfile(os.path.join(shared, name)):
        return None
    if kind == "<" and "/" not in name and "." not in name:
        return None  # a standard header (<cstddef>)
    if kind == "<" and name.endswith(".h") and "/" not in name and name[:-2].isalnum():
        return None  # a C standard header (<stdint.h>)
    return "a header the driver does not take from"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the driver's source folder")
    parser.add_argument("--shared", required=True, help="the folder of the records shared with user mode")
    args = parser.parse_args(argv)

    broken = 0
    checked = 0
    for rel in sources(args.root):
        checked += 1
        if floor_of(rel) is None:
            print("%s: lies outside the floors (%s)" % (rel, ", ".join(reversed(FLOORS))))
            broken += 1
            continue
        for number, kind, name in includes(os.path.join(args.root, rel)):
            why = judge(args.root, args.shared, rel, kind, name)
            if why is not None:
                shown = '"%s"' % name if kind == '"' else "<%s>" % name
                print("%s:%d: includes %s: %s" % (rel, number, shown, why))
                broken += 1
    if checked == 0:
        print("no source file under the root")
        return 2
    if broken:
        print("%d include(s) break the floors" % broken)
        return 1
    print("floors kept: %d files" % checked)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
