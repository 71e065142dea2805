#!/usr/bin/env python3
"""Reads back the DXF and SVG files of the vector exports with readers nobody
here wrote and compares them with the lines the editor drew.

Usage: check_vector_files.py DIR
DIR holds NAME.lines (one "LAYER x1 y1 x2 y2" per line, full precision),
NAME.dxf and NAME.svg for every drawing. Checks, per drawing:
  ezdxf: the entity count per layer, and every LINE within 0.0005 mm;
  dxf-parser (when tests/dxf_peer/node_modules is installed): the same;
  the SVG through xml.etree: its stroked paths' M/L pairs are the lines
  after the 1:100 mapping of the view writer, within cairo's 1/256 unit;
  xmllint --noout accepts the SVG and rsvg-convert renders it.
Prints one line per failure and a closing "N passed, N failed" line.
"""

import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import ezdxf

# Three decimals are off by at most half a thousandth; the slack covers the
# subtraction of two doubles near it.
DXF_TOLERANCE = 0.0005 + 1e-9
SVG_TOLERANCE = 1.0 / 256 + 1e-6


def read_lines(path):
    lines = []
    with open(path, encoding="utf-8") as f:
        for row in f:
            layer, *numbers = row.split()
            lines.append((layer, tuple(float(n) for n in numbers)))
    return lines


def close(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def compare(expected, got, tolerance, what):
    """got: list of (layer, coords); same order as expected."""
    problems = []
    counts_e = collections.Counter(layer for layer, _ in expected)
    counts_g = collections.Counter(layer for layer, _ in got)
    if counts_e != counts_g:
        problems.append(f"{what}: layer counts {dict(counts_g)} != {dict(counts_e)}")
        return problems
    for (layer, e), (glayer, g) in zip(expected, got):
        if layer != glayer or not close(e, g, tolerance):
            problems.append(f"{what}: {glayer} {g} != {layer} {e}")
            break
    return problems


def svg_lines(path):
    ns = "{http://www.w3.org/2000/svg}"
    root = ET.parse(path).getroot()
    widths = {"0.5": "CUT", "0.18": "PROJECTION"}
    out = []
    for element in root.iter():
        if element.tag != ns + "path":
            continue
        style = dict(item.split(":", 1) for item in element.get("style", "").split(";") if ":" in item)
        if style.get("fill") != "none" or style.get("stroke-width") not in widths:
            continue
        words = element.get("d", "").split()
        i = 0
        while i + 5 < len(words) + 0:
            if words[i] == "M" and words[i + 3] == "L":
                out.append((widths[style["stroke-width"]], tuple(float(w) for w in (words[i + 1], words[i + 2], words[i + 4], words[i + 5]))))
                i += 6
            else:
                i += 1
    return root, out


def mm_width(text):
    return float(re.sub("mm$", "", text))


def check_drawing(base, node_lines):
    """The problems of one drawing: its .lines against its .dxf and .svg."""
    expected = read_lines(base + ".lines")
    problems = []
    doc = ezdxf.readfile(base + ".dxf")
    got = []
    for e in doc.modelspace():
        if e.dxftype() != "LINE":
            problems.append(f"ezdxf: unexpected {e.dxftype()}")
            continue
        d = e.dxf
        got.append((d.layer, (d.start.x, d.start.y, d.end.x, d.end.y)))
    problems += compare(expected, got, DXF_TOLERANCE, "ezdxf")
    if node_lines is not None:
        problems += compare(expected, node_lines, DXF_TOLERANCE, "dxf-parser")
    # The view writer's mapping, from the drawing's own bounds.
    coords = [c for _, c in expected]
    if coords:
        min_x = min(min(c[0], c[2]) for c in coords)
        max_y = max(max(c[1], c[3]) for c in coords)
    else:
        min_x, max_y = 0.0, 1.0
    mapped = [(layer, ((c[0] - min_x) * 0.01 + 10, (max_y - c[1]) * 0.01 + 10,
                       (c[2] - min_x) * 0.01 + 10, (max_y - c[3]) * 0.01 + 10))
              for layer, c in expected]
    root, lines = svg_lines(base + ".svg")
    problems += compare(mapped, lines, SVG_TOLERANCE, "svg")
    if subprocess.run(["xmllint", "--noout", base + ".svg"], capture_output=True).returncode != 0:
        problems.append("xmllint refuses the SVG")
    size_px = max(mm_width(root.get("width")), mm_width(root.get("height"))) * 3.78
    zoom = min(1.0, 4000.0 / max(size_px, 1))
    rendered = subprocess.run(["rsvg-convert", "--zoom", f"{zoom:.6f}", "-f", "png",
                               "-o", base + ".png", base + ".svg"], capture_output=True)
    if rendered.returncode != 0 or os.path.getsize(base + ".png") == 0:
        problems.append("rsvg-convert fails: " + rendered.stderr.decode(errors="replace")[:200])
    return problems


def main():
    folder = sys.argv[1]
    peer = os.path.dirname(os.path.abspath(__file__))
    node = os.path.exists(os.path.join(peer, "node_modules", "dxf-parser", "package.json"))
    names = sorted(n[:-6] for n in os.listdir(folder) if n.endswith(".lines"))
    parsed_by_node = {}
    if node:
        printed = subprocess.run(["node", os.path.join(peer, "read_dxf.js")] +
                                 [os.path.join(folder, n + ".dxf") for n in names],
                                 capture_output=True, text=True, check=True).stdout
        current = None
        for row in printed.splitlines():
            if row.startswith("FILE "):
                current = os.path.basename(row[5:])[:-4]
                parsed_by_node[current] = []
                continue
            layer, kind, *numbers = row.split()
            if kind == "LINE":
                parsed_by_node[current].append((layer, tuple(float(n) for n in numbers)))
    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        results = list(pool.map(check_drawing, [os.path.join(folder, n) for n in names],
                                [parsed_by_node.get(n) if node else None for n in names],
                                chunksize=4))
    passed = failed = 0
    for name, problems in zip(names, results):
        if problems:
            failed += 1
            print(f"{name}: " + "; ".join(problems[:3]))
        else:
            passed += 1
    print(f"dxf-parser: {'yes' if node else 'not installed'}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
