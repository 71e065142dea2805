#pragma once

// The parts of a plan polygon that lie on a room's colour fill, as
// triangles the plan paints white over the fill. The fill comes as
// triangles in model millimetres; each keeps its box so that a polygon
// meets only the fill under it.

#include <array>
#include <span>
#include <vector>

namespace dorvek::native_sheet {

using PlanXY = std::array<double, 2>;        // model millimetres
using PlanTriangle = std::array<PlanXY, 3>;  // counter-clockwise where it is a result

struct FillTriangle {
  std::array<double, 4> box{};  // min x, min y, max x, max y
  PlanTriangle points{};
};

FillTriangle fill_triangle(const PlanTriangle& points);

// True when the open boxes (min x, min y, max x, max y) share an area.
bool boxes_overlap(const std::array<double, 4>& a, const std::array<double, 4>& b);

// Appends the part of `polygon` inside each fill triangle whose box meets
// the polygon's, as a fan of counter-clockwise triangles; slivers of twice
// the area 1e-4 mm² or less are dropped. Fill triangles of either winding.
void clip_polygon_by_fill_triangles(std::span<const PlanXY> polygon,
                                    std::span<const FillTriangle> fill,
                                    std::vector<PlanTriangle>& out);

}  // namespace dorvek::native_sheet
