#pragma once

// The grids of a floor plan placed on a sheet: each grid line dashed and
// cut at the plan's crop, with a round head at each end the view shows one
// and the crop keeps, the grid's name in it, as a grid without a head style
// of its own is drawn.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/view_visibility/view_visibility.hpp"
#include "src/model/model.hpp"
#include "src/model/records/wall_grid_lock.hpp"

namespace dorvek::native_sheet {

struct PlanGrid {
  std::string name;
  std::array<double, 2> a{}, b{};         // model millimetres
  std::array<bool, 2> heads{true, true};  // at a, at b
};

// A grid as one view shows it: the grid's element and whether a head
// stands at its start and at its end, the grid type's own ends unless the
// view overrides one. None when the document does not say which type the
// grid of that name is or which ends that type shows.
struct GridPlanEntry {
  std::int64_t grid = 0;
  std::array<bool, 2> heads{};
  friend bool operator==(const GridPlanEntry&, const GridPlanEntry&) = default;
};
std::optional<GridPlanEntry> grid_plan_entry(const GridPlanBubbles& bubbles,
                                             const std::string& name, std::int64_t view);

// The grids a floor plan of the level at `level` (its place among the
// model's levels) shows, unless it hides grids or its annotations: each
// with the heads the view gives it, none of a grid the view hides.
std::vector<PlanGrid> placed_plan_grids(const Model& model, std::uint64_t level, std::int64_t view,
                                        const ViewVisibility& visibility);

// The paper sizes of a plain grid, in paper millimetres.
inline constexpr double kGridLineMm = 0.18, kGridDashMm = 4, kGridGapMm = 1.5;
inline constexpr double kGridHeadRadiusMm = 4, kGridHeadLineMm = 0.2, kGridNameMm = 3;

// A plain grid's strokes on one target: its dashed line, its head's
// circle and name, at least a readable size on screen.
struct GridStrokes {
  sheet_paint::Stroke line;
  std::array<double, 2> dashes{};
  sheet_paint::Stroke head_line;
  double radius = 0, name_size = 0;
};
GridStrokes grid_strokes(const PlanInk& ink);

// Draws the grids over the plan; a grid with a coordinate that is not a
// number is left out and counted. The characters of the names no font has
// are added to `unmapped`.
std::size_t paint_plan_grids(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                             const std::vector<PlanGrid>& grids, const SheetToTarget& to_target,
                             const PlanInk& ink, std::set<char32_t>& unmapped);

}  // namespace dorvek::native_sheet
