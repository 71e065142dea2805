#pragma once

// The grids of a floor plan placed on a sheet: each grid line dashed and
// cut at the plan's crop, with a round head at each end the crop keeps and
// the grid's name in it, as a grid without a head style of its own is drawn.

#include <array>
#include <set>
#include <string>
#include <vector>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {

struct PlanGrid {
  std::string name;
  std::array<double, 2> a{}, b{};  // model millimetres
};

// The paper sizes of a plain grid, in paper millimetres.
inline constexpr double kGridLineMm = 0.18, kGridDashMm = 4, kGridGapMm = 1.5;
inline constexpr double kGridHeadRadiusMm = 4, kGridHeadLineMm = 0.2, kGridNameMm = 3;

// Draws the grids over the plan; a grid with a coordinate that is not a
// number is left out and counted. The characters of the names no font has
// are added to `unmapped`.
std::size_t paint_plan_grids(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                             const std::vector<PlanGrid>& grids, const SheetToTarget& to_target,
                             const PlanInk& ink, std::set<char32_t>& unmapped);

}  // namespace dorvek::native_sheet
