#!/usr/bin/env python3
"""The peer of BM_ReadAllStreamsFromPath: olefile reading every stream of
every file in a folder from its path. Prints one JSON line: the files and
streams read, their bytes, and the fastest and median of the timed passes
(after a warm-up pass)."""
import json
import os
import statistics
import sys
import time

import olefile


def one_pass(paths):
    streams = 0
    total = 0
    for path in paths:
        try:
            with olefile.OleFileIO(path) as ole:
                for entry in ole.listdir(streams=True, storages=False):
                    total += len(ole.openstream(entry).read())
                    streams += 1
        except Exception:  # a file olefile refuses counts as read by nobody
            continue
    return streams, total


def main():
    folder, passes = sys.argv[1], int(sys.argv[2])
    paths = sorted(os.path.join(folder, n) for n in os.listdir(folder))
    one_pass(paths)
    times = []
    for _ in range(passes):
        start = time.perf_counter()
        streams, total = one_pass(paths)
        times.append((time.perf_counter() - start) * 1000)
    print(json.dumps({"files": len(paths), "streams": streams, "bytes": total,
                      "best_ms": min(times), "median_ms": statistics.median(times)},
                     separators=(",", ":")))


main()
