#pragma once

// The drawable segments of the multi-point linear dimensions of one level
// and view: each pair of neighbouring witness points gives one figure on
// the dimension line, for the plan's editing tools.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/access/length_format.hpp"
#include "src/model/face_dimension_measure.hpp"

namespace dorvek {

struct PlanLinearDimension {
  ElementId id = 0;
  bool hidden = false;
  ElementId level_id = 0;
  std::optional<ElementId> view_id;  // none: shown wherever the context's default view is
  PlanPoint line_origin{};           // the dimension line, plan millimetres
  PlanPoint line_direction{1, 0};    // unit length
  std::vector<PlanPoint> witnesses;  // in order along the string
  // The dimension's own format; without one a figure keeps the label in
  // the display unit.
  std::optional<quelmar::LinearDimensionFormat> format;
};

struct DimensionWalkContext {
  ElementId level_id = 0;
  // With the filter on, only dimensions of `view_id` (or of the default
  // view, for dimensions without a view) are drawn; with it off, only
  // dimensions that belong to no view at all.
  bool view_filter = false;
  ElementId view_id = 0;
  std::optional<ElementId> default_view;
  LengthUnit unit = LengthUnit::Mm;
};

struct DimensionSegmentFigure {
  ElementId dimension = 0;
  std::size_t segment = 0;  // 0 between the first two witnesses
  LinearDimensionFigure figure;
};

// Offers every figure in dimension and witness order to `consumer`, which
// returns true to stop the walk; the figure that stopped it is returned.
// Dimensions that are hidden, on another level, in another view or with
// fewer than two witnesses give none, nor does a pair whose projections
// coincide.
std::optional<DimensionSegmentFigure> linear_dimension_segment_figures(
    std::span<const PlanLinearDimension> dimensions, const DimensionWalkContext& context,
    const std::function<bool(const DimensionSegmentFigure&)>& consumer);

}  // namespace dorvek
