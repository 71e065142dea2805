#!/usr/bin/env python3
"""Lists the files a unity build cannot compile together.

Usage: tools/unity/unit_clashes.py BUILD_DIR [JOBS]
       tools/unity/unit_clashes.py --log BUILD_LOG

Parses (g++ -fsyntax-only) every unity_*.cxx unit of a build configured with
DORVEK_UNITY_BUILD=ON and prints, one a line, each source file an error is
reported in: the later file of a pair whose file-local names clash, or the
file whose include a macro or a local name of an earlier file broke. Those
lines go into cmake/unity_alone.cmake; reconfigure and run again until it
prints nothing (each file taken out moves the files after it into other
units). A unit whose generated source is not built yet is named on stderr.

With --log, the errors are read from the output of a build that went on past
its failures (`ninja -k 0`) instead: the units that compiled are not parsed
a second time, which in a sanitized build is most of the cost.
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys


def parse(entry):
    args = shlex.split(entry["command"])
    out = args.index("-o")
    del args[out : out + 2]
    args = [a for a in args if a != "-c"] + ["-fsyntax-only", "-w"]
    run = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stderr


def files_at_fault(stderr, source_dir):
    """The sources with errors; an error in a header counts for the source
    that included it last."""
    found, includer = set(), None
    # A unit names its files from the top of the repository, which the
    # compiler cache rewrites as a path up from the build folder.
    prefix = "(?:" + re.escape(source_dir.rstrip("/") + "/") + r"|(?:\.\./)+)"
    for line in stderr.splitlines():
        included = re.search(r"(?:In file included|from) " + prefix + r"([^:]+\.cpp):", line)
        if included:
            includer = included.group(1)
            continue
        error = re.match(prefix + r"([^:]+):\d+:\d+: (?:fatal )?error", line)
        if error:
            path = error.group(1)
            if path.endswith(".cpp"):
                found.add(path)
            elif includer:
                found.add(includer)
    return found


def source_dir():
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def from_log(path):
    """The sources at fault in each failed compile of a build log: a
    failure's output runs from its FAILED line to the next build line."""
    at_fault, chunk = set(), []

    def flush():
        if chunk:
            at_fault.update(files_at_fault("\n".join(chunk), source_dir()))
            chunk.clear()

    with open(path, errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            if line.startswith("FAILED: ") or re.match(r"\[\d+/\d+\] ", line):
                flush()
            chunk.append(line)
    flush()
    return at_fault


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--log":
        for path in sorted(from_log(sys.argv[2])):
            print(path)
        return
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    with open(os.path.join(build, "compile_commands.json")) as table:
        units = [e for e in json.load(table) if re.search(r"/Unity/[^/]+/unity_\d+_cxx\.cxx$", e["file"])]
    if not units:
        sys.exit(f"no unity units in {build}: configure it with -DDORVEK_UNITY_BUILD=ON")
    at_fault = set()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for unit, code, stderr in pool.map(parse, units):
            if code == 0:
                continue
            files = files_at_fault(stderr, source_dir())
            if not files:
                print(f"unit_clashes: {unit} fails without a source to blame (not built yet?)",
                      file=sys.stderr)
            at_fault |= files
    for path in sorted(at_fault):
        print(path)


if __name__ == "__main__":
    main()
