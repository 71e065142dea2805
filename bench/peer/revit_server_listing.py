#!/usr/bin/env python3
"""The peer of the Revit Server folder listing: the standard library's
http.client fetching the same listing from the same stand-in server and
json.loads reading it. Prints one JSON line: the models read and the fastest
of the timed passes (after a warm-up pass)."""
import http.client
import json
import sys
import time


def one_pass(host, port, path):
    connection = http.client.HTTPConnection(host, port, timeout=10)
    connection.request("GET", path, headers={"Accept": "application/json"})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    if response.status != 200:
        raise SystemExit(f"HTTP {response.status}")
    return len(json.loads(body)["Models"])


def main():
    host, port, path, passes = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    models = one_pass(host, port, path)
    best = None
    for _ in range(passes):
        start = time.perf_counter()
        one_pass(host, port, path)
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    print(json.dumps({"models": models, "best_ms": best}))


main()
