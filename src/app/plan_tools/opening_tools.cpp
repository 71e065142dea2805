/*
 * Finds the wall that can take a door or window at a plan point, cuts the opening on a click and
 * shows beforehand where it would go. Click, preview and typed-distance axis all search through
 * locate_opening_span with the options' sizes and the hidden elements left out. The click reports
 * a refusal in the status, while the preview and the axis treat it like having no wall at all. The
 * axis wall is remembered in the caller's marks between calls, so opening_axis reads and changes
 * them. Wall frames and opening records hold feet, and the results handed out are in millimetres.
 */
#include "src/app/plan_tools/opening_tools.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/tool_previews.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {
namespace {

using commands::ToolKind;
using Point = std::array<double, 2>;

using quelmar::kMillimetresPerFoot;
constexpr Rgba8 kPlacementGreen{16, 150, 119, 255};
constexpr Rgba8 kNoWallRed{186, 71, 62, 255};

OpeningSize size_of(const commands::ToolOptions& o) {
  return {o.opening_width_mm, o.opening_height_mm, o.opening_sill_mm};
}

std::set<ElementId> excluded_of(const ElementIdSet& hidden) {
  return std::set<ElementId>(hidden.begin(), hidden.end());
}

std::optional<OpeningSpan> span_at(const Model& model, const PlanViewState& view,
                                   const commands::ToolOptions& options, const ElementIdSet& hidden,
                                   Point p, double tolerance) {
  const auto span = locate_opening_span(model, view.level_index, p, tolerance, size_of(options),
                                        excluded_of(hidden));
  // The outer layer is empty on an error, the inner one when no wall was found. Callers of this
  // helper need no reason, so both become nullopt; opening_tool_click keeps them apart to report
  // each.
  if (!span || !*span) return std::nullopt;
  return **span;
}

std::optional<OpeningAxis> axis_of(const Model& model, ElementId wall) {
  // Only a wall that still takes drafted openings: a pinned or grouped one
  // would refuse the click the typed distance makes.
  if (!drafted_layout_of(model, wall)) return std::nullopt;
  const std::optional<WallFrame> frame = wall_frame(model, wall);
  if (!frame) return std::nullopt;
  const double dx = frame->end[0] - frame->start[0], dy = frame->end[1] - frame->start[1];
  const double length = std::hypot(dx, dy);
  // Written as !(length > 0) so that NaN is refused along with a wall of zero length. The
  // divisions below therefore give a finite unit direction.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  // The start is scaled from feet to millimetres; the direction is a ratio of two lengths in feet
  // and needs no scaling.
  return OpeningAxis{wall,
                     {frame->start[0] * kMillimetresPerFoot, frame->start[1] * kMillimetresPerFoot},
                     {dx / length, dy / length}};
}

// The rectangle of half sizes width/2 and depth/2 turned by `angle` about
// the centre (screen points), stroked and filled faintly in the colour.
void paint_footprint(CanvasOverlay& overlay, glm::vec2 centre, float width, float depth,
                     float angle, Rgba8 colour) {
  // u and v are the half sides along and across the wall. At angle 0 with width 80 and depth 20
  // they are (40, 0) and (0, 10), so the corners lie 40 and 10 points from the centre.
  const glm::vec2 u{std::cos(angle) * width / 2, std::sin(angle) * width / 2};
  const glm::vec2 v{-std::sin(angle) * depth / 2, std::cos(angle) * depth / 2};
  const auto faint = [](std::uint8_t c) {
    // Each channel is multiplied by the fill's own alpha of 36/255, so a green of 150 becomes 21.
    return static_cast<std::uint8_t>(std::lround(c * 36.0 / 255.0));
  };
  const Rgba8 fill{faint(colour.r), faint(colour.g), faint(colour.b), 36};
  overlay.polygon({centre - u - v, centre + u - v, centre + u + v, centre - u + v}, fill, colour,
                  1.5f);
}

}  // namespace

bool places_opening(const commands::Tool& tool, const commands::ToolOptions& options) {
  return tool.kind == ToolKind::PlaceInstance && options.placing_component &&
         *options.placing_component <= 1;
}

double opening_search_tolerance(double scale) {
  // At 0.05 points per millimetre this gives 300 mm; at 0.01 the 1500 is cut to 400, and at 2 the
  // 7.5 is raised to 10.
  return std::clamp(1.5 * 10.0 / scale, 10.0, 400.0);
}

std::optional<OpeningAxis> opening_axis(const Model& model, const PlanViewState& view,
                                        const commands::ToolOptions& options,
                                        const ElementIdSet& hidden, PlanToolMarks& marks,
                                        std::optional<Point> pointer) {
  if (pointer)
    if (const auto span =
            span_at(model, view, options, hidden, *pointer, opening_search_tolerance(view.scale)))
      marks.opening_wall = span->wall;
  if (!marks.opening_wall) return std::nullopt;
  std::optional<OpeningAxis> axis = axis_of(model, *marks.opening_wall);
  // The remembered wall is checked again on each call, since it may have been hidden or stopped
  // taking openings meanwhile. Forgetting it here keeps it from returning by itself once it is
  // shown again.
  if (!axis || hidden.contains(axis->wall)) {
    marks.opening_wall.reset();
    return std::nullopt;
  }
  return axis;
}

void opening_tool_click(const OpeningClickContext& c, Point point) {
  const auto span =
      locate_opening_span(c.model, c.level_index, point, opening_search_tolerance(c.scale),
                          size_of(c.options), excluded_of(c.hidden));
  // An error carries its own text; an empty span gets the general prompt below. Both leave before
  // the model is edited.
  if (!span) {
    c.status = span.error();
    return;
  }
  if (!*span) {
    c.status = tr("Щёлкните по новой прямой стене на текущем плане.");
    return;
  }
  // placing_component is read without a check, so the caller must have had true from
  // places_opening first. A window passes false for the flip, whatever door_flipped says.
  const bool door = *c.options.placing_component == 0;
  const auto leaf = apply_drafted_openings(c.model, c.level_index, **span, size_of(c.options), door,
                                           door && c.options.door_flipped);
  if (!leaf) {
    c.status = leaf.error();
    return;
  }
  c.selection = {*leaf};
  c.status =
      tr("Проём и заполнение размещены. Стена с вырезом сохраняется как геометрия DirectShape.");
}

void paint_opening_preview(CanvasOverlay& overlay, const PlanViewState& view,
                           const PlanCanvasRect& rect, const Model& model,
                           const commands::ToolOptions& options, const ElementIdSet& hidden,
                           Point point) {
  const auto screen = [&](Point mm) {
    const auto s = plan_model_to_screen(view, rect, mm);
    return glm::vec2{s[0], s[1]};
  };
  const double s = view.scale;
  const auto span = span_at(model, view, options, hidden, point, std::clamp(12.0 / s, 10.0, 400.0));
  if (!span) {
    overlay.disc(screen(point), 5.0f, Rgba8{0, 0, 0, 0}, kNoWallRed, 1.3f);
    return;
  }
  // The minimum sizes keep the mark visible when zoomed out: a 900 mm door at 0.005 points per
  // millimetre would be 4.5 points wide and is drawn 8 wide. The angle changes sign between plan
  // and screen.
  paint_footprint(overlay, screen(span->foot_mm),
                  static_cast<float>(std::max(options.opening_width_mm * s, 8.0)),
                  static_cast<float>(std::max(span->thickness_mm * s, 5.0)),
                  static_cast<float>(-span->direction), kPlacementGreen);
}

std::optional<double> opening_leaf_offset_mm(const Model& model, ElementId leaf) {
  // Looks through the openings of all wall records for the leaf. An opening from 2 to 5 ft has its
  // centre at 3.5 ft, which returns 1066.8 mm; an id that is no opening's leaf returns nullopt.
  for (const auto& [wall, entry] : model.wall_bases)
    for (const WallOpening& o : entry.layout.openings)
      if (o.leaf == leaf) return (o.from + o.to) / 2 * kMillimetresPerFoot;
  return std::nullopt;
}

}  // namespace dorvek
