#!/usr/bin/env python3
"""Holds the floor outlines the native floor reader gives against the floors'
meshed tops, with shapely: for every floor of the given files that the
reader accepts, the outline (the largest loop the shell, the others holes)
must be a valid polygon, the union of the top face's triangles must cover
it and lie inside it (within 1e-4 ft), and their areas must agree within
1e-4 of the area. A floor another element may cut (an opening naming it,
or any shaft of the project) only has to hold its top inside its outline. A floor the reader refuses
must say why. Fails naming the file, the floor and what disagrees.
Usage: floor_outlines_check.py path/to/rvt-floor-outlines FILE-OR-FOLDER...
(a folder stands for its .rvt and .rte files)"""
import json
import pathlib
import subprocess
import sys

try:
    from shapely.geometry import Polygon
    from shapely.ops import unary_union
except ImportError:
    print("skip: python3 has no shapely")
    sys.exit(77)


def outline(loops):
    rings = sorted(loops, key=lambda r: Polygon(r).area, reverse=True)
    return Polygon(rings[0], rings[1:])


def main():
    tool, files = sys.argv[1], []
    for arg in sys.argv[2:]:
        path = pathlib.Path(arg)
        if path.is_dir():
            files += sorted(str(p) for p in path.iterdir() if p.suffix in (".rvt", ".rte"))
        else:
            files.append(arg)
    out = subprocess.run([tool, *files], check=True, capture_output=True, text=True).stdout
    faults, checked, refused, cut = [], 0, 0, 0
    for line in out.splitlines():
        floor = json.loads(line)
        if "error" in floor:
            continue
        where = f"{floor['file']}: floor {floor['id']}"
        if floor["loops"] is None:
            refused += 1
            if not floor["refusal"]:
                faults.append(f"{where}: refused without a reason")
            continue
        shape = outline(floor["loops"])
        if not shape.is_valid:
            faults.append(f"{where}: the outline is no valid polygon")
            continue
        if shape.area <= 0:
            faults.append(f"{where}: the outline encloses nothing")
            continue
        triangles = [Polygon([(t[0], t[1]), (t[2], t[3]), (t[4], t[5])]) for t in floor["top"]]
        triangles = [t for t in triangles if t.area > 1e-12]
        if not triangles:
            faults.append(f"{where}: the mesh has no top face")
            continue
        top = unary_union(triangles)
        checked += 1
        if not top.within(shape.buffer(1e-4)):
            faults.append(f"{where}: the top face reaches outside the outline "
                          f"({top.difference(shape).area:.6g} ft2)")
        if floor["dependent"]:
            cut += 1
            continue
        if not shape.within(top.buffer(1e-4)):
            faults.append(f"{where}: the outline reaches past the top face "
                          f"({shape.difference(top).area:.6g} ft2)")
        if abs(top.area - shape.area) > 1e-4 * shape.area:
            faults.append(f"{where}: outline area {shape.area:.6f} ft2, top face {top.area:.6f} ft2")
    print(f"{checked} floor outlines checked against their tops ({cut} with dependents, held "
          f"to containment only), {refused} refused by the reader")
    for fault in faults:
        print("FAIL:", fault)
    if checked == 0:
        print("FAIL: no floor outline was checked")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
