"""Checks the cleaned wall outlines of a dump written by the wall-joins
corpus sweep with shapely, which nobody here wrote.

Per level: the union of the raw wall boxes less the union of the cleaned
outlines (area a join lost; a join only trims inside another wall or fills a
mitre), the overlap of any two walls' cleaned polygons, and how well the
union of what the plan draws of the walls it cuts matches the union of
Revit's own stored meshes of those walls sliced at the cut height.

Prints one line per fault ("FAULT ...") and one line per file ("FILE ...").
"""

import json
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import polygonize, unary_union

SQ_FT_TO_M2 = 0.09290304
LIMIT_M2 = 1e-4


def poly(points):
    p = Polygon(points)
    return p if p.is_valid else p.buffer(0)


def wall_polygon(pieces):
    return unary_union([poly(q) for q in pieces])


def revit_slice(segments):
    # Single-precision meshes: ends of one loop meet within a few 1e-7 ft.
    lines = [LineString([(round(a, 5), round(b, 5)), (round(c, 5), round(d, 5))])
             for a, b, c, d in segments if (round(a, 5), round(b, 5)) != (round(c, 5), round(d, 5))]
    return unary_union(list(polygonize(lines)))


def main(path):
    with open(path) as f:
        dump = json.load(f)
    for project in dump:
        revit_area = 0.0
        mismatch = 0.0
        levels_within = 0
        levels_compared = 0
        heights = 0
        in_file = 0
        from_outlines = 0
        for level in project["levels"]:
            where = "%s level %s" % (project["file"], level["name"])
            walls = level["walls"]
            if not walls:
                continue
            raw = unary_union([poly(w["raw"]) for w in walls])
            cleaned = [wall_polygon(w["pieces"]) for w in walls]
            lost = raw.difference(unary_union(cleaned)).area * SQ_FT_TO_M2
            if lost > LIMIT_M2:
                print("FAULT %s: joins lost %.6f m2" % (where, lost))
            raws = [poly(w["raw"]) for w in walls]
            boxes = [g.bounds for g in cleaned]
            for i, g in enumerate(cleaned):
                for j in range(i + 1, len(cleaned)):
                    a, b = boxes[i], boxes[j]
                    if a[0] > b[2] or b[0] > a[2] or a[1] > b[3] or b[1] > a[3]:
                        continue
                    over = g.intersection(cleaned[j]).area * SQ_FT_TO_M2
                    if over <= LIMIT_M2:
                        continue
                    before = raws[i].intersection(raws[j]).area * SQ_FT_TO_M2
                    if walls[i]["top"] != walls[j]["top"]:
                        heights += 1
                    elif over - before > LIMIT_M2:
                        print("FAULT %s: walls %d and %d overlap by %.6f m2 (%.6f m2 before)"
                              % (where, walls[i]["id"], walls[j]["id"], over, before))
                    else:
                        in_file += 1
            cut = [k for k, w in enumerate(walls) if w["cut"] and w["revit"]]
            if not cut:
                continue
            # What the plan draws: a wall that is no plain box (an arc, a wall
            # with doors, windows or an embedded curtain wall) is drawn from
            # its stored mesh, the others from the plan's own joins.
            theirs_each = [revit_slice(walls[k]["revit"]) for k in cut]
            ours = unary_union([theirs_each[i] if walls[k]["drawn_from_mesh"]
                                else wall_polygon(walls[k]["plan"])
                                for i, k in enumerate(cut)])
            theirs = unary_union(theirs_each)
            from_outlines += sum(1 for k in cut if not walls[k]["drawn_from_mesh"])
            if theirs.area <= 0:
                continue
            diff = ours.symmetric_difference(theirs).area
            revit_area += theirs.area
            mismatch += diff
            levels_compared += 1
            if diff <= 0.01 * theirs.area:
                levels_within += 1
        rate = 100.0 * (1 - mismatch / revit_area) if revit_area > 0 else float("nan")
        print("FILE %s: %d walls, %d levels compared, %d within 1%%, area matched %.2f%% "
              "(%d cut walls drawn from their outlines), "
              "%d overlaps of walls of other heights, %d overlaps kept from the file"
              % (project["file"], sum(len(l["walls"]) for l in project["levels"]),
                 levels_compared, levels_within, rate, from_outlines, heights, in_file))


if __name__ == "__main__":
    main(sys.argv[1])
