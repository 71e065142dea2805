"""Checks the joined wall solids dumped by the solids corpus sweep with numpy,
which nobody here wrote: in every solid each edge (its two ends, by place)
is shared by exactly two triangles, so the solid is closed; where it is
not, the solid's area-weighted normals must still add up to nothing (edges
split on one side only), else it has a hole.

The dump is binary: per solid an int64 id, an int64 triangle count and that
many triangles of nine float32 world coordinates (feet). Prints "HOLE id"
for a solid that is not closed, "TJUNCTION id n" for a closed one with n
edges not used twice, then "SOLIDS count".
"""

import collections
import sys

import numpy as np


def main(path):
    data = open(path, "rb").read()
    at = 0
    solids = 0
    while at < len(data):
        ident, count = np.frombuffer(data, dtype="<i8", count=2, offset=at)
        at += 16
        tri = np.frombuffer(data, dtype="<f4", count=int(count) * 9, offset=at).reshape(-1, 3, 3)
        at += int(count) * 36
        solids += 1
        # Places within 1e-4 ft are one place.
        q = np.round(tri.astype(np.float64) * 1e4).astype(np.int64)
        uses = collections.Counter()
        for t in q:
            for k in range(3):
                a, b = tuple(t[k]), tuple(t[(k + 1) % 3])
                if a != b:
                    uses[(min(a, b), max(a, b))] += 1
        bad = sum(1 for n in uses.values() if n != 2)
        # A closed surface's area-weighted normals add up to nothing; an
        # edge a face splits where its neighbour does not (a T-junction)
        # leaves the surface closed, a hole does not.
        t = tri.astype(np.float64)
        normals = np.cross(t[:, 1] - t[:, 0], t[:, 2] - t[:, 0]) / 2
        area = np.linalg.norm(normals, axis=1).sum()
        left = np.linalg.norm(normals.sum(axis=0))
        if left > 1e-6 * max(area, 1.0):
            print("HOLE %d %g of %g" % (ident, left, area))
        elif bad:
            print("TJUNCTION %d %d" % (ident, bad))
    print("SOLIDS %d" % solids)


if __name__ == "__main__":
    main(sys.argv[1])
