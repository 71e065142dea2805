"""Prints the share (0-1, four decimals) of a picture's pixels that differ
from a reference picture of the same size by more than 24 levels in a
channel; 1 when the sizes differ. Both are PNM files: the window's crop
(P6) and the reference as pngtopnm gives it back, which is P5 for a
reference pnmtopng stored as greyscale (an all-grey picture), spread here
to three channels as the crop has.

With numpy: a Python loop over the pixels of a dialog cost a second of a
processor per comparison, and the checks make dozens.

Usage: share_off.py crop.ppm reference.ppm
"""
import sys

import numpy as np


def read(path):
    parts = open(path, 'rb').read().split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    pixels = np.frombuffer(parts[4], np.uint8)
    if parts[0] == b'P5':
        pixels = np.repeat(pixels, 3)
    return w, h, pixels.astype(np.int16)


a, b = read(sys.argv[1]), read(sys.argv[2])
if a[:2] != b[:2]:
    print(1)
else:
    n = a[0] * a[1]
    diff = np.abs(a[2][:n * 3] - b[2][:n * 3]).reshape(n, 3)
    off = int((diff.max(axis=1) > 24).sum())
    print(round(off / n, 4))
