"""Checks the meshes of the placed objects dumped by the building objects
corpus sweep with numpy, which nobody here wrote: after joining equal
places, every edge is used as often in one direction as in the other (a
closed surface; a body of several touching pieces may use an edge twice
each way), the volume by the divergence theorem is positive (the faces
turn outwards) and equals the volume the object's own dimensions give
within the tolerance the dump carries (1e-6 of it, or what 32-bit
coordinates far from the origin allow when that is more).

The dump is binary: per mesh an int64 case number, an int64 triangle count,
two float64 (the expected volume and its tolerance, mm³) and that many
triangles of nine float32 world coordinates (feet). Prints "OPEN case",
"INWARD case volume" or "VOLUME case got expected" for a mesh that fails,
the count of meshes whose every edge is shared by exactly two triangles as
"PLAIN n", then "MESHES count".
"""

import sys

import numpy as np

MM = 304.8


def main(path):
    data = open(path, "rb").read()
    at = 0
    meshes = 0
    plain = 0
    while at < len(data):
        case, count = np.frombuffer(data, dtype="<i8", count=2, offset=at)
        expected, tolerance = np.frombuffer(data, dtype="<f8", count=2, offset=at + 16)
        at += 32
        tri = np.frombuffer(data, dtype="<f4", count=int(count) * 9, offset=at).reshape(-1, 3, 3)
        at += int(count) * 36
        meshes += 1
        # Equal float32 coordinates are one place.
        _, index = np.unique(tri.reshape(-1, 3), axis=0, return_inverse=True)
        corners = index.reshape(-1, 3)
        a = corners.reshape(-1)
        b = np.roll(corners, -1, axis=1).reshape(-1)
        keep = a != b
        a, b = a[keep], b[keep]
        # Each edge a -> b as often as b -> a: the multisets of the directed
        # edges and of the same edges turned round are equal.
        n = int(index.max()) + 1 if len(index) else 1
        ab_keys, ab_uses = np.unique(a.astype(np.int64) * n + b, return_counts=True)
        ba_keys, ba_uses = np.unique(b.astype(np.int64) * n + a, return_counts=True)
        balanced = np.array_equal(ab_keys, ba_keys) and np.array_equal(ab_uses, ba_uses)
        undirected_uses = np.unique(np.minimum(a, b).astype(np.int64) * n + np.maximum(a, b),
                                    return_counts=True)[1]
        if not balanced:
            print("OPEN %d" % case)
            continue
        plain += bool(np.all(undirected_uses == 2))
        t = tri.astype(np.float64) * MM
        volume = np.einsum("ij,ij->i", t[:, 0], np.cross(t[:, 1], t[:, 2])).sum() / 6
        if not volume > 0:
            print("INWARD %d %.9g" % (case, volume))
        elif abs(volume - expected) > tolerance:
            print("VOLUME %d %.12g %.12g" % (case, volume, expected))
    print("PLAIN %d" % plain)
    print("MESHES %d" % meshes)


if __name__ == "__main__":
    main(sys.argv[1])
