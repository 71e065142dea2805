#!/usr/bin/env python3
"""Checks a standalone 3D view file as a reader who did not write it would.

usage: check_client_view.py PAGE.html [SCREENSHOT.png]

The scene comes out of the page through html.parser ("review-data" and
"review-bin"); the block must be base64 of one gzip stream whose unpacked
size is what the meshes and clouds announce, each offset continuing the
block before it. The content security policy must name the viewer script
by its SHA-256. With a screenshot path, headless Chromium opens the page
from the file, offline with software WebGL: the busy overlay must be gone
and the picture must not be one colour. Prints "ok" and what it checked.
"""
import base64
import binascii
import gzip
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from html.parser import HTMLParser


class Scripts(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.texts = {}
        self.csp = None
        self._id = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self._id = attrs.get("id")
            self.texts.setdefault(self._id, "")
        elif tag == "meta" and attrs.get("http-equiv", "").lower() == "content-security-policy":
            self.csp = attrs.get("content")

    def handle_endtag(self, tag):
        if tag == "script":
            self._id = None

    def handle_data(self, data):
        if self._id is not None:
            self.texts[self._id] += data


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def announced(scene):
    total = 0
    for kind, size in (("meshes", lambda m: 12 * (m["vertices"] + m["triangles"])),
                       ("clouds", lambda c: c["count"] * (20 if c.get("heat") else 16))):
        for entry in scene.get(kind, []):
            if entry["offset"] != total:
                fail(f"{kind} entry at {entry['offset']} does not continue at {total}")
            total += size(entry)
    return total


def png_pixels(path):
    """Width, height and rows of RGB(A) bytes of an 8-bit PNG (no library needed)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("unexpected PNG form")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def browser_check(page, screenshot):
    chromium = shutil.which("chromium") or shutil.which("chromium-headless-shell")
    if not chromium:
        print("skip: no chromium")
        sys.exit(77)
    profile = tempfile.mkdtemp(prefix="dorvek_client_view_")
    flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--enable-unsafe-swiftshader",
             "--use-angle=swiftshader", "--user-data-dir=" + profile,
             "--virtual-time-budget=30000", "--window-size=1280,800", "--hide-scrollbars"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    url = "file://" + os.path.abspath(page)

    def canvas_colours():
        width, height, channels, rows = png_pixels(screenshot)
        # The canvas is the stage left of the 300-pixel side panel, below the header.
        colours = set()
        for y in range(60, height - 40, 7):
            row = rows[y]
            for x in range(20, width - 320, 7):
                colours.add(row[x * channels:x * channels + 3])
        return len(colours)

    try:
        dom = subprocess.run([chromium, *flags, "--dump-dom", url], capture_output=True,
                             text=True, timeout=240).stdout
        busy = re.search(r'<div id="busy"([^>]*)>(.*?)</div>', dom, re.S)
        if not busy:
            fail("the page the browser built has no busy overlay")
        if "hidden" not in busy.group(1):
            fail("the busy overlay stayed: " + busy.group(2).strip())
        # Software WebGL on a loaded machine may take its picture before the
        # first drawn frame reaches the screen (or with only part of it): a
        # canvas short of colours is tried again before it counts.
        colours = 0
        for _ in range(5):
            if os.path.exists(screenshot):
                os.remove(screenshot)
            subprocess.run([chromium, *flags, "--screenshot=" + os.path.abspath(screenshot), url],
                           capture_output=True, timeout=240)
            if not os.path.exists(screenshot):
                fail("no screenshot")
            colours = canvas_colours()
            if colours >= 8:
                break
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if colours < 8:
        fail(f"the canvas shows only {colours} colours")
    return colours


def main():
    page = sys.argv[1]
    text = open(page, encoding="utf-8").read()
    parser = Scripts()
    parser.feed(text)
    if "review-data" not in parser.texts or "review-bin" not in parser.texts:
        fail("review-data or review-bin is missing")
    scene = json.loads(parser.texts["review-data"])
    try:
        block = base64.b64decode(parser.texts["review-bin"], validate=True)
    except binascii.Error as error:
        fail("review-bin is not base64: " + str(error))
    if block[:2] != b"\x1f\x8b":
        fail("review-bin is not a gzip stream")
    unpacked = gzip.decompress(block)
    size = announced(scene)
    if len(unpacked) != size:
        fail(f"unpacked {len(unpacked)} bytes, the scene announces {size}")
    for mesh in scene.get("meshes", []):
        start = mesh["offset"] + 12 * mesh["vertices"]
        indices = struct.unpack_from(f"<{3 * mesh['triangles']}I", unpacked, start)
        if indices and max(indices) >= mesh["vertices"]:
            fail("a triangle names a vertex its mesh does not have")
    script = parser.texts.get("review-script")
    if script is None or not parser.csp:
        fail("no viewer script or no content security policy")
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode()
    if f"script-src 'sha256-{digest}'" not in parser.csp:
        fail("the policy does not name the viewer script's digest")
    if "The MIT License" not in text:
        fail("the three.js licence is missing")
    report = (f"{len(scene.get('meshes', []))} meshes, {len(scene.get('instances', []))} instances, "
              f"{size} bytes unpacked, digest sha256-{digest}")
    if len(sys.argv) > 2:
        report += f", {browser_check(page, sys.argv[2])} colours on the canvas"
    print("ok: " + report)


if __name__ == "__main__":
    main()
