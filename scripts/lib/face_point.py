"""Prints "x y" of a flat grey model face in a region of a PPM frame: the
point nearest the region's centre whose neighbourhood is one even grey (a
face, not an edge or the shading's ramp); prints nothing where none is.

Usage: face_point.py frame.ppm x0 y0 x1 y1
"""
import sys

parts = open(sys.argv[1], 'rb').read().split(maxsplit=4)
w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
cx, cy = (x0 + x1) / 2, (y0 + y1) / 2


def at(x, y):
    i = (y * w + x) * 3
    return pixels[i], pixels[i + 1], pixels[i + 2]


def grey(c):
    return 40 <= c[0] <= 200 and abs(c[0] - c[1]) < 10 and abs(c[1] - c[2]) < 10


best = None
for y in range(y0 + 4, y1 - 4, 3):
    for x in range(x0 + 4, x1 - 4, 3):
        c = at(x, y)
        if not grey(c):
            continue
        d = (x - cx) ** 2 + (y - cy) ** 2
        if best and d >= best[0]:
            continue
        if all(sum(abs(p - q) for p, q in zip(at(x + i, y + j), c)) < 8
               for i in range(-4, 5, 2) for j in range(-4, 5, 2)):
            best = (d, x, y)
if best:
    print(best[1], best[2])
