#!/usr/bin/env python3
"""Fails when a header, through the project headers it includes, reaches one
it must stay free of.

A header that almost every unit includes (the model, the application) costs
each of those units its whole include closure. The headers that keep such a
header light hold what its users do not need (the undo steps, the JSON
codecs) elsewhere; one added include would bring it all back without any
test failing, only every build getting slower. This check reads the closure.

Usage: header_closure.py SOURCE_ROOT HEADER FORBIDDEN_REGEX

HEADER and the reported paths are relative to SOURCE_ROOT. A quoted include
is looked up under SOURCE_ROOT first, then beside the including file; angle
includes (the system, the standard library, outside libraries) are not
followed, but each is matched as written with its brackets, so that
"^<filesystem>$" keeps a costly standard header out. Includes under
preprocessor conditions count as well: whatever the configuration, the
header must not reach a forbidden one.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLE_INCLUDE = re.compile(r'^\s*#\s*include\s*(<[^>]+>)')


def resolve(root, including, name):
    for candidate in (name, os.path.join(os.path.dirname(including), name)):
        path = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None


def first_forbidden(root, header, forbidden):
    """The include chain from `header` to the first forbidden header reached,
    breadth first (so the chain is a shortest one), or None."""
    parent = {header: None}
    queue = [header]
    for current in queue:
        if current != header and forbidden.search(current):
            chain = []
            while current is not None:
                chain.append(current)
                current = parent[current]
            return list(reversed(chain))
        with open(os.path.join(root, current), encoding="utf-8", errors="replace") as f:
            for line in f:
                angle = ANGLE_INCLUDE.match(line)
                if angle and forbidden.search(angle.group(1)):
                    chain = [angle.group(1)]
                    while current is not None:
                        chain.append(current)
                        current = parent[current]
                    return list(reversed(chain))
                match = INCLUDE.match(line)
                if not match:
                    continue
                found = resolve(root, current, match.group(1))
                if found is not None and found not in parent:
                    parent[found] = current
                    queue.append(found)
    return None


def main(argv):
    if len(argv) != 4:
        print("usage: header_closure.py SOURCE_ROOT HEADER FORBIDDEN_REGEX", file=sys.stderr)
        return 2
    root, header, pattern = argv[1], os.path.normpath(argv[2]), argv[3]
    if not os.path.isfile(os.path.join(root, header)):
        print(f"no header {header} under {root}", file=sys.stderr)
        return 2
    try:
        forbidden = re.compile(pattern)
    except re.error as error:
        print(f"not a regular expression: {pattern} ({error})", file=sys.stderr)
        return 2
    chain = first_forbidden(root, header, forbidden)
    if chain is not None:
        print(f"{header} reaches {chain[-1]}, which it must stay free of ({pattern}):")
        for depth, path in enumerate(chain):
            print(f"{'  ' * depth}{path}")
        print("declare the type ahead instead, or move what the header needs into a header of its own")
        return 1
    print(f"{header} reaches no header matching {pattern}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
