/*
 * Paints on the canvas overlay what the active plan tool would do if the user clicked now.
 * paint_tool_previews is the way in: it draws the snap marker and the angle guide, hands over to
 * the one preview that fits the tool, and ends with the rubber band and the readout once an anchor
 * is set. All input comes through PreviewContext, and nothing is kept between calls. Positions are
 * worked out in model millimetres and turned into screen points at the last step, while marker,
 * text and margin sizes are screen points and so do not change with zoom.
 */
#include "src/app/plan_tools/tool_previews.hpp"

#include <cmath>
#include <functional>

#include "quelmar/base/units.hpp"
#include "src/app/plan_tools/area_tool.hpp"
#include "src/app/plan_tools/callout_tool.hpp"
#include "src/app/plan_tools/camera_tool.hpp"
#include "src/app/plan_tools/dimension_tools.hpp"
#include "src/app/plan_tools/gost_annotation_tools.hpp"
#include "src/app/plan_tools/measured_dimension_tools.hpp"
#include "src/app/plan_tools/opening_tools.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/app/plan_tools/rect_element_tool.hpp"
#include "src/app/plan_tools/section_elevation_tools.hpp"
#include "src/app/plan_tools/transform_tools.hpp"
#include "src/app/plan_tools/wall_edit_tools.hpp"
#include "src/app/plan_tools/wall_tool.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

using commands::ToolKind;
using Point = std::array<double, 2>;
using Transform = std::function<Point(Point)>;
using quelmar::kMillimetresPerFoot;

// Takes millimetres; wall lines and insertion points are held in feet, so callers multiply by
// kMillimetresPerFoot first.
glm::vec2 screen(const PreviewContext& c, Point mm) {
  const auto s = plan_model_to_screen(c.view, c.rect, mm);
  return {s[0], s[1]};
}

Rgba8 with_alpha(Rgba8 colour, std::uint8_t alpha) {
  colour.a = alpha;
  return colour;
}

// Each selected element where the tool would put it (or its copies): a
// wall as its band, a point element as a small square.
void paint_transformed_selection(CanvasOverlay& overlay, const PreviewContext& c,
                                 const std::vector<Transform>& places, bool walls_only) {
  // Counts elements found in the model, not shapes: with 49 array places, 2000 walls still make
  // 98,000 bands.
  std::size_t drawn = 0;
  for (const std::int64_t id : c.selection) {
    const Element* element = c.model.element(id);
    if (!element) continue;
    // A huge selection is shown by its first elements; the click takes all.
    if (++drawn > 2000) break;
    for (const Transform& place : places) {
      // An element with both a line and an insertion point is drawn as a band alone.
      if (element->wall_line) {
        const WallLine& line = *element->wall_line;
        const Point a =
            place({line.start[0] * kMillimetresPerFoot, line.start[1] * kMillimetresPerFoot});
        const Point b =
            place({line.end[0] * kMillimetresPerFoot, line.end[1] * kMillimetresPerFoot});
        // The scale is points per millimetre: a 200 mm wall at 0.1 gives a band 20 points wide.
        draw_preview_band(overlay, screen(c, a), screen(c, b),
                          static_cast<float>(line.thickness * kMillimetresPerFoot * c.view.scale));
      } else if (element->insert && !walls_only) {
        const Point q = place({(*element->insert)[0] * kMillimetresPerFoot,
                               (*element->insert)[1] * kMillimetresPerFoot});
        const glm::vec2 s = screen(c, q);
        // Built around the point after it is transformed and projected, so the square stays
        // upright and 10 points wide under any rotation or zoom.
        overlay.polyline({s + glm::vec2{-5, -5}, s + glm::vec2{5, -5}, s + glm::vec2{5, 5},
                          s + glm::vec2{-5, 5}},
                         true, kPreviewBlue, 1.2f);
      }
    }
  }
}

// Turns the tool into a list of point transforms, in millimetres, and applies them to the whole
// selection at the end. Until the anchor is set there is nothing to measure from, so nothing is
// drawn.
void paint_transform_preview(CanvasOverlay& overlay, const PreviewContext& c) {
  if (!c.anchor) return;
  const Point f = *c.anchor, p = c.point;
  const Point d{p[0] - f[0], p[1] - f[1]};
  std::vector<Transform> places;
  switch (c.tool.kind) {
    case ToolKind::Move:
    case ToolKind::Copy:
    case ToolKind::CopyWallWithOpening:
      places.push_back([d](Point q) { return Point{q[0] + d[0], q[1] + d[1]}; });
      break;
    case ToolKind::Array: {
      // The same clamp as array_selection, so preview and result agree on the number. The count
      // includes the original, hence the start at 1: a count of 4 with a 1000 mm step shows copies
      // at 1000, 2000 and 3000 mm.
      const std::uint64_t n = clamp_array_count(c.options.array_count);
      for (std::uint64_t i = 1; i < n; ++i) {
        const double k = static_cast<double>(i);
        // Captured by value: k is gone by the time the transform is called.
        places.push_back([d, k](Point q) { return Point{q[0] + k * d[0], q[1] + k * d[1]}; });
      }
      break;
    }
    case ToolKind::Mirror:
      // Two coinciding points give no axis; mirror_point would then hand each point back unchanged
      // and the preview would just cover the originals.
      if (std::hypot(d[0], d[1]) < 1e-6) return;
      places.push_back([f, p](Point q) { return mirror_point(q, f, p); });
      overlay.dashed_line(screen(c, f), screen(c, p), kPreviewBlue, 1.2f, 6, 4);
      break;
    case ToolKind::Rotate: {
      // The anchor is the centre and the second point sets the starting direction; before it is
      // placed there is no angle to show.
      if (c.tool.points.size() < 2) return;
      const double angle = rotation_angle(f, c.tool.points[1], p);
      const double cs = std::cos(angle), sn = std::sin(angle);
      // With the centre at (0, 0), the start at (1000, 0) and the pointer at (0, 1000), the angle
      // is 90° and a point at (500, 0) lands at (0, 500).
      places.push_back([f, cs, sn](Point q) {
        return Point{f[0] + cs * (q[0] - f[0]) - sn * (q[1] - f[1]),
                     f[1] + sn * (q[0] - f[0]) + cs * (q[1] - f[1])};
      });
      // The starting arm of the angle; the arm to the pointer is the rubber band
      // paint_tool_previews adds later.
      overlay.line(screen(c, f), screen(c, c.tool.points[1]), kReadoutBlue, 1.0f);
      break;
    }
    default: return;
  }
  // The wall copy shows the walls it copies; their doors go with them.
  paint_transformed_selection(overlay, c, places, c.tool.kind == ToolKind::CopyWallWithOpening);
}

void paint_wall_preview(CanvasOverlay& overlay, const PreviewContext& c) {
  if (!c.anchor) return;
  const float width = static_cast<float>(wall_tool_thickness_mm(c.model, c.options) * c.view.scale);
  const glm::vec2 a = screen(c, *c.anchor), b = screen(c, c.point);
  switch (c.options.wall_construction) {
    case 1: {
      // Sorted corners let the rectangle be dragged in any direction.
      const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
      // The dragged rectangle is the walls' centre line, so the outline grows and shrinks by half
      // a thickness. With half at 10, a drag from (100, 100) to (300, 200) gives an outer edge
      // from (90, 90) to (310, 210) and an inner one from (110, 110) to (290, 190).
      const float half = std::max(width / 2, 2.0f);
      const glm::vec2 olo = lo - half, ohi = hi + half, ilo = lo + half, ihi = hi - half;
      overlay.polygon({olo, {ohi.x, olo.y}, ohi, {olo.x, ohi.y}}, with_alpha(kPreviewBlue, 32),
                      kPreviewBlue, 1.2f);
      // In a drag no wider or no taller than one wall thickness the inner corners meet or cross,
      // so the inner edge is left out.
      if (ilo.x < ihi.x && ilo.y < ihi.y)
        overlay.polygon({ilo, {ihi.x, ilo.y}, ihi, {ilo.x, ihi.y}}, Rgba8{255, 255, 255, 0},
                        kPreviewBlue, 1.2f);
      break;
    }
    case 2:
      // Once the arc's end is set, the pointer is the third point: the chord is dashed and a solid
      // line joins the pointer to the end. The rubber band adds the side from the anchor.
      if (c.session.wall.arc_end) {
        overlay.dashed_line(a, screen(c, *c.session.wall.arc_end), kPreviewBlue, 1.2f, 5, 4);
        overlay.line(b, screen(c, *c.session.wall.arc_end), kPreviewBlue, 1.2f);
      } else {
        overlay.dashed_line(a, b, kPreviewBlue, 1.2f, 5, 4);
      }
      break;
    default: draw_preview_band(overlay, a, b, width); break;
  }
}

bool finite(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The wall an offset would put beside the one under the pointer; nothing for
// a pinned wall that would only refuse to move.
void paint_offset_preview(CanvasOverlay& overlay, const PreviewContext& c) {
  // Picks with the unsnapped pointer, so a snap elsewhere cannot change which wall is hit.
  const auto target = offset_target(c.model, c.view, c.options, c.pointer, c.hidden);
  if (!target) return;
  // An offset copy leaves the pinned wall where it is, so its preview is still shown.
  if (!c.options.offset_copy && c.model.pinned.contains(target->wall)) return;
  const glm::vec2 a = screen(c, target->preview_mm[0]), b = screen(c, target->preview_mm[1]);
  if (!finite(a) || !finite(b)) return;
  const Element* wall = c.model.element(target->wall);
  // Zero when the wall has no line; draw_preview_band then falls back to its 4-point minimum.
  const double thickness =
      wall && wall->wall_line ? wall->wall_line->thickness * kMillimetresPerFoot : 0;
  draw_preview_band(overlay, a, b, static_cast<float>(thickness * c.view.scale));
}

// The wall's axis, a tick where the cut would go and the two lengths it
// leaves, the one further left (or up) on screen first.
void paint_split_preview(CanvasOverlay& overlay, const PreviewContext& c) {
  const auto target = split_target(c.model, c.view, c.options, c.pointer, c.hidden);
  if (!target) return;
  // The cut comes in feet but the axis in millimetres; both must be in one unit before the lengths
  // are measured.
  const Point p_mm{target->point_ft[0] * kMillimetresPerFoot,
                   target->point_ft[1] * kMillimetresPerFoot};
  const glm::vec2 a = screen(c, target->axis_mm[0]), b = screen(c, target->axis_mm[1]);
  const glm::vec2 p = screen(c, p_mm);
  if (!finite(a) || !finite(b) || !finite(p)) return;
  overlay.line(a, b, kReadoutBlue, 1.5f);
  glm::vec2 u = b - a;
  // An axis of no length on screen leaves u at zero instead of dividing by it, and the tick
  // shrinks to a point.
  if (const float length = std::hypot(u.x, u.y); length > 0) u /= length;
  const glm::vec2 n{-u.y, u.x};
  // Reaches 4 points past each face of the wall: 200 mm at 0.1 gives 20 / 2 + 4 = 14 either side.
  // The floor of 7 keeps the tick visible when zoomed out.
  const float h = std::max(static_cast<float>(target->thickness_mm * c.view.scale) / 2 + 4, 7.0f);
  overlay.line(p - h * n, p + h * n, kReadoutBlue, 2.0f);
  // Measured in the model, not on screen, so the zoom does not affect the lengths shown.
  const auto from = [&](Point end) {
    return format_length(c.model.unit, std::hypot(p_mm[0] - end[0], p_mm[1] - end[1]));
  };
  const bool a_first = a.x < b.x || (a.x == b.x && a.y <= b.y);
  std::string text = a_first ? from(target->axis_mm[0]) + " + " + from(target->axis_mm[1])
                             : from(target->axis_mm[1]) + " + " + from(target->axis_mm[0]);
  const glm::vec2 box{estimate_text_width(text, 12.0f) + 8, 12.0f + 4};
  // Centred over the cut, its lower edge 4 points above the tick's upper end; abs(h * n.y) is how
  // far the tick reaches vertically.
  glm::vec2 corner = p - glm::vec2{box.x / 2, box.y + std::abs(h * n.y) + 4};
  // The lower bound is applied last, so on a canvas smaller than the box the left and top edges
  // win.
  corner.x = std::max(std::min(corner.x, c.rect.max[0] - box.x), c.rect.min[0]);
  corner.y = std::max(std::min(corner.y, c.rect.max[1] - box.y), c.rect.min[1]);
  overlay.polygon(
      {corner, {corner.x + box.x, corner.y}, corner + box, {corner.x, corner.y + box.y}},
      Rgba8{255, 255, 255, 255}, Rgba8{255, 255, 255, 0}, 0.0f);
  overlay.text(corner + glm::vec2{4, 2}, std::move(text), 12.0f, kReadoutBlue, TextAnchor::LeftTop);
}

// Needs the anchor to be set, as it is dereferenced unchecked; paint_tool_previews returns before
// this call without one.
void paint_readout(CanvasOverlay& overlay, const PreviewContext& c) {
  std::string text = format_tool_readout(c.session.typed, c.model.unit, *c.anchor, c.point);
  // Added before the width is estimated, so the box and the clamping take it into account.
  if (c.typed_invalid) text += tr(" · проверьте ввод");
  const glm::vec2 s = screen(c, c.point);
  const float width = estimate_text_width(text, 12.0f) + 6;
  const float height = 12.0f + 6;
  glm::vec2 corner{s.x + 9, s.y - 12 - height};
  // std::clamp requires its lower bound not to exceed the upper one, so the upper is raised to the
  // canvas edge when the text is wider than the canvas.
  corner.x = std::clamp(corner.x, c.rect.min[0], std::max(c.rect.min[0], c.rect.max[0] - width));
  corner.y = std::clamp(corner.y, c.rect.min[1], std::max(c.rect.min[1], c.rect.max[1] - height));
  // The box is drawn while typed input is pending; otherwise the text stands without a ground.
  if (c.session.typed.pending())
    overlay.polygon({corner,
                     {corner.x + width, corner.y},
                     {corner.x + width, corner.y + height},
                     {corner.x, corner.y + height}},
                    Rgba8{255, 255, 255, 255}, kReadoutBlue, 1.0f);
  overlay.text(corner + glm::vec2{3, 3}, std::move(text), 12.0f,
               c.typed_invalid ? kErrorRed : kReadoutBlue, TextAnchor::LeftTop);
}

}  // namespace

void draw_preview_band(CanvasOverlay& overlay, glm::vec2 a, glm::vec2 b, float width) {
  const glm::vec2 d = b - a;
  const float length = std::hypot(d.x, d.y);
  // Under one point there is no steady direction to build the sides from. The negated test also
  // turns away NaN, which fails every comparison.
  if (!(length >= 1.0f) || !std::isfinite(length)) return;
  const float half = std::max(width, 4.0f) / 2;
  // The normal scaled to half the width: from (0, 0) to (100, 0) at width 20 it is (0, 10), giving
  // corners at y = -10 and y = 10.
  const glm::vec2 n = glm::vec2{-d.y, d.x} / length * half;
  overlay.polygon({a - n, b - n, b + n, a + n}, with_alpha(kPreviewBlue, 32), kPreviewBlue, 1.2f);
  overlay.line(a, b, with_alpha(kReadoutBlue, 160), 0.8f);
}

void paint_snap_marker(CanvasOverlay& overlay, glm::vec2 at, PlanSnapKind kind) {
  const float x = at.x, y = at.y;
  constexpr float w = 1.5f;
  switch (kind) {
    case PlanSnapKind::Endpoint:
      overlay.polyline({{x - 5, y - 5}, {x + 5, y - 5}, {x + 5, y + 5}, {x - 5, y + 5}}, true,
                       kSnapOrange, w);
      break;
    case PlanSnapKind::Midpoint:
      overlay.polyline({{x, y - 5}, {x + 5, y + 5}, {x - 5, y + 5}}, true, kSnapOrange, w);
      break;
    case PlanSnapKind::Intersection:
      overlay.segments({{x - 5, y - 5}, {x + 5, y + 5}, {x - 5, y + 5}, {x + 5, y - 5}},
                       kSnapOrange, w);
      break;
    case PlanSnapKind::Perpendicular:
      // Points are taken in pairs: the base, the upright, then two short strokes that close the
      // right-angle square in the corner.
      overlay.segments({{x - 5, y + 5},
                        {x + 5, y + 5},
                        {x, y + 5},
                        {x, y - 5},
                        {x, y},
                        {x + 3, y},
                        {x + 3, y},
                        {x + 3, y + 5}},
                       kSnapOrange, w);
      break;
    case PlanSnapKind::Nearest:
      // The corner order makes the outline cross itself into an hourglass; swapping the last two
      // points would give the endpoint square.
      overlay.polyline({{x - 5, y - 5}, {x + 5, y - 5}, {x - 5, y + 5}, {x + 5, y + 5}}, true,
                       kSnapOrange, w);
      break;
    case PlanSnapKind::Orthogonal:
      overlay.segments({{x - 5, y}, {x + 5, y}, {x, y - 5}, {x, y + 5}}, kSnapOrange, w);
      break;
    case PlanSnapKind::None: break;
  }
}

void paint_tool_previews(CanvasOverlay& overlay, const PreviewContext& c) {
  if (!c.hovered) return;
  const glm::vec2 p = screen(c, c.point);
  if (c.snap != PlanSnapKind::None) paint_snap_marker(overlay, p, c.snap);
  if (c.angle_guide && c.anchor) {
    const glm::vec2 a = screen(c, *c.anchor);
    const glm::vec2 d = p - a;
    // Skips the guide when the pointer is within about 0.7 points of the anchor, where the
    // division would blow up. Otherwise the guide runs 1200 points from the anchor through the
    // pointer, however near the pointer is.
    const float len2 = d.x * d.x + d.y * d.y;
    if (len2 > 0.5f)
      overlay.dashed_line(a, a + d / std::sqrt(len2) * 1200.0f, Rgba8{0, 165, 210, 175}, 0.9f, 6,
                          4);
  }
  // The first match wins, so one tool preview at most is painted. places_opening also looks at the
  // options, so it must be asked before the last branch, which takes whatever is left and draws
  // nothing for kinds it does not know.
  if (c.tool.kind == ToolKind::Wall)
    paint_wall_preview(overlay, c);
  else if (c.tool.kind == ToolKind::OffsetWall)
    paint_offset_preview(overlay, c);
  else if (c.tool.kind == ToolKind::SplitWall)
    paint_split_preview(overlay, c);
  else if (is_dimension_tool(c.tool.kind))
    paint_dimension_preview(overlay, c.view, c.rect, c.model, c.tool, c.options,
                            c.session.marks.get(), c.point);
  else if (is_gost_annotation_tool(c.tool.kind))
    paint_gost_annotation_preview(overlay, c.view, c.rect, c.tool, c.options, c.point);
  else if (is_measured_dimension_tool(c.tool.kind))
    paint_measured_dimension_preview(overlay, c.view, c.rect, c.model, c.tool, c.point);
  else if (c.tool.kind == ToolKind::AreaMeasure)
    paint_area_preview(overlay, c.view, c.rect, c.tool, c.model.unit,
                       plan_model_to_screen(c.view, c.rect, c.pointer));
  else if (c.tool.kind == ToolKind::Callout)
    paint_callout_preview(overlay, c.view, c.rect, c.tool, c.point);
  else if (c.tool.kind == ToolKind::Camera)
    paint_camera_preview(overlay, c.view, c.rect, c.tool, c.point);
  else if (is_view_marker_tool(c.tool.kind))
    paint_view_marker_preview(overlay, c.view, c.rect, c.model, c.tool, c.point);
  else if (c.tool.kind == ToolKind::Rectangle)
    paint_rect_element_preview(overlay, c.view, c.rect, c.tool, c.point);
  else if (places_opening(c.tool, c.options))
    paint_opening_preview(overlay, c.view, c.rect, c.model, c.options, c.hidden, c.point);
  else
    paint_transform_preview(overlay, c);
  // Guards both calls below, which dereference the anchor.
  if (!c.anchor) return;
  overlay.line(screen(c, *c.anchor), p, kPreviewBlue, 1.2f);
  paint_readout(overlay, c);
}

}  // namespace dorvek
