/*
 * Walks the dimensions in order, drops those that do not belong to the drawn level and view, and
 * projects each neighbouring pair of witnesses onto the dimension line to build one figure.
 * Figures go to the consumer one at a time, and its true ends the walk.
 */
#include "src/model/linear_dimension_segments.hpp"

#include <cmath>

namespace dorvek {

namespace {

bool takes_part(const PlanLinearDimension& dimension, const DimensionWalkContext& context) {
  if (dimension.hidden || dimension.level_id != context.level_id) return false;
  const std::optional<ElementId> view =
      dimension.view_id ? dimension.view_id : context.default_view;
  // A dimension without its own or a default view is drawn only with the filter off; one with a
  // view only with it on.
  if (!view) return !context.view_filter;
  return context.view_filter && *view == context.view_id;
}

PlanPoint on_line(const PlanLinearDimension& dimension, PlanPoint p) {
  const PlanPoint& o = dimension.line_origin;
  const PlanPoint& d = dimension.line_direction;
  // The dot product is a distance only for a unit direction. With origin (0, 500) and direction
  // (1, 0), the point (300, 10) gives t = 300 and lands on (300, 500).
  const double t = (p[0] - o[0]) * d[0] + (p[1] - o[1]) * d[1];
  return {o[0] + t * d[0], o[1] + t * d[1]};
}

}  // namespace

std::optional<DimensionSegmentFigure> linear_dimension_segment_figures(
    std::span<const PlanLinearDimension> dimensions, const DimensionWalkContext& context,
    const std::function<bool(const DimensionSegmentFigure&)>& consumer) {
  for (const PlanLinearDimension& dimension : dimensions) {
    if (!takes_part(dimension, context) || dimension.witnesses.size() < 2) continue;
    for (std::size_t i = 1; i < dimension.witnesses.size(); ++i) {
      const PlanPoint a = dimension.witnesses[i - 1];
      const PlanPoint b = dimension.witnesses[i];
      const PlanPoint qa = on_line(dimension, a);
      const PlanPoint qb = on_line(dimension, b);
      std::optional<LinearDimensionFigure> figure =
          build_linear_dimension_figure(a, b, qa, qb, context.unit);
      if (!figure) continue;
      if (dimension.format) {
        // Measured between the projections, so the witnesses' offsets from the line do not count.
        figure->label = dimension.format->format_length(std::hypot(qb[0] - qa[0], qb[1] - qa[1]));
      }
      // The index counts witness pairs, so a skipped pair leaves a gap in the numbering.
      DimensionSegmentFigure tagged{dimension.id, i - 1, std::move(*figure)};
      if (consumer(tagged)) return tagged;
    }
  }
  return std::nullopt;
}

}  // namespace dorvek
