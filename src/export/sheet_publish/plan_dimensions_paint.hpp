#pragma once

// The dimensions of a floor plan placed on a sheet, as its view shows them:
// their lines and arcs cut at the view's annotation crop, and their texts
// along their lines wherever the annotation crop keeps their label point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/view_visibility/view_visibility.hpp"
#include "src/model/dimension_figures.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {

// The dimensions of the level that the placed view shows, in model
// millimetres: those of the view itself and those no other floor plan of
// the level owns, unless the view hides dimensions or the dimension.
std::vector<DimensionFigure> placed_plan_dimensions(const Model& model, std::size_t level_index,
                                                    std::int64_t view,
                                                    const ViewVisibility& visibility);

// A dimension's strokes in the view's feet (along its right and up about
// its origin): its segments, then the chords of its arc, each cut at the
// annotation crop and left out where it lies outside. None when a
// coordinate is not finite.
std::optional<std::vector<std::array<SheetXY, 2>>> dimension_view_strokes(
    const PlacedPlanFrame& frame, const DimensionFigure& figure);

// Whether the annotation crop keeps a dimension's text (its label point,
// bounds included); always without one.
bool annotation_crop_keeps(const PlacedPlanFrame& frame, const DimensionFigure& figure);

// The direction (unit, y down) a text reads along a line drawn from `a` to
// `b` on the target: turned to read left to right, and bottom to top for an
// upright line. None for a line of no or of no finite length.
std::optional<std::array<double, 2>> dimension_text_direction(std::array<double, 2> a,
                                                              std::array<double, 2> b);

// The paper sizes of a dimension, in paper millimetres.
inline constexpr double kDimensionLineMm = 0.18, kDimensionTextMm = 2.5, kDimensionLiftMm = 1;

// Draws the dimensions over the plan; a dimension with a coordinate that is
// not a number is left out and counted. The characters of their texts no
// font has are added to `unmapped`.
std::size_t paint_plan_dimensions(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                                  const std::vector<DimensionFigure>& dimensions,
                                  const SheetToTarget& to_target, const PlanInk& ink,
                                  std::set<char32_t>& unmapped);

}  // namespace dorvek::native_sheet
