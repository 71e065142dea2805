/*
 * Turns a comment anchor into screen geometry in two stages: a projection closure maps model
 * metres to canvas points, then the outline builder feeds it a box, a polygon or a single point.
 * The closures capture canvas, scale and camera matrix by value when made, so a changed view needs
 * a new closure. A point that cannot be shown comes back empty, and a segment touching it is
 * dropped whole instead of being clipped. A result holds a marker or segments, never both, and may
 * be empty.
 */
#include "src/app/comments/anchor_outline.hpp"

#include <cmath>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "quelmar/base/units.hpp"
#include "src/app/comments/anchor_capture.hpp"
#include "src/app/comments/view_context.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

bool finite(const glm::vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void add_segment(AnchorOutline& out, const ScreenProjection& project, const PointM& a,
                 const PointM& b) {
  const auto pa = project(a);
  const auto pb = project(b);
  if (pa && pb && finite(*pa) && finite(*pb)) out.segments.push_back({*pa, *pb});
}

// Bit 0 of the index picks max x, bit 1 max y and bit 2 max z, so corner 5 (binary 101) is max x,
// min y, max z. Corners whose indices differ in one bit share an edge.
std::array<PointM, 8> box_corners(const BoxM& box) {
  std::array<PointM, 8> corners{};
  for (unsigned i = 0; i < 8; ++i)
    corners[i] = {(i & 1) ? box.max[0] : box.min[0], (i & 2) ? box.max[1] : box.min[1],
                  (i & 4) ? box.max[2] : box.min[2]};
  return corners;
}

}  // namespace

ScreenProjection plan_projection(const CanvasRect& canvas, std::array<double, 2> center_mm,
                                 double points_per_mm) {
  const double cx = canvas.left + canvas.width / 2.0;
  const double cy = canvas.top + canvas.height / 2.0;
  return [=](const PointM& p) -> std::optional<glm::vec2> {
    const double x = cx + points_per_mm * (p[0] * 1000 - center_mm[0]);
    // Subtracted because screen y grows downwards while plan y grows upwards: on a canvas 100 high
    // centred on 0 at 0.01 points per mm, y = 2 m gives 50 - 0.01 * 2000 = 30.
    const double y = cy - points_per_mm * (p[1] * 1000 - center_mm[1]);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return glm::vec2(static_cast<float>(x), static_cast<float>(y));
  };
}

ScreenProjection camera_projection(const CanvasRect& canvas, const View3d& camera,
                                   const std::array<double, 3>& scene_origin) {
  const glm::mat4 matrix = camera.view_projection(canvas.width / std::max(canvas.height, 1.0f));
  return [=](const PointM& p) -> std::optional<glm::vec2> {
    // The scene origin is taken off in double before narrowing to float, which keeps precision for
    // a model far from zero.
    const glm::vec4 scene(static_cast<float>(p[0] / kMetresPerFoot - scene_origin[0]),
                          static_cast<float>(p[1] / kMetresPerFoot - scene_origin[1]),
                          static_cast<float>(p[2] / kMetresPerFoot - scene_origin[2]), 1.0f);
    const glm::vec4 clip = matrix * scene;
    // The negated test also refuses a NaN w. Dividing by a negative w would mirror a point behind
    // the eye back onto the canvas.
    if (!(clip.w > 0.0f)) return std::nullopt;
    const float nx = clip.x / clip.w;
    const float ny = clip.y / clip.w;
    const glm::vec2 out(canvas.left + (nx + 1.0f) / 2.0f * canvas.width,
                        canvas.top + (1.0f - ny) / 2.0f * canvas.height);
    if (!finite(out)) return std::nullopt;
    return out;
  };
}

AnchorOutline anchor_outline(const Anchor& anchor, const ViewContext& view,
                             const std::set<std::int64_t>& selection,
                             const std::optional<BoxM>& linked_bounds,
                             const ScreenProjection& project) {
  AnchorOutline out;
  std::optional<BoxM> bounds;
  const AreaAnchor* area = std::get_if<AreaAnchor>(&anchor);
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor)) {
    // An anchor without elements does not count as all selected; it goes on to the bounds check.
    bool all_selected = !elements->elements.empty();
    for (const ElementContext& context : elements->elements)
      all_selected = all_selected && selection.contains(context.id);
    if (all_selected) return out;
    bounds = anchor_bounds(anchor);
  } else if (area) {
    bounds = BoxM{area->min_m, area->max_m};
  } else {
    const auto& linked = std::get<LinkedElementAnchor>(anchor);
    bounds = linked_bounds ? *linked_bounds : BoxM{linked.min_m, linked.max_m};
  }
  if (!bounds) return out;
  // Needs equality on all three axes; a box flat on one axis is still drawn with edges.
  if (bounds->min == bounds->max) {
    if (const auto at = project(bounds->min); at && finite(*at)) out.marker = *at;
    return out;
  }
  if (area && area->polygon_m.size() >= 2) {
    const std::vector<PointM>& polygon = area->polygon_m;
    for (std::size_t i = 0; i < polygon.size(); ++i)
      add_segment(out, project, polygon[i], polygon[(i + 1) % polygon.size()]);
    return out;
  }
  std::array<PointM, 8> corners = box_corners(*bounds);
  // Stored corners must follow the bit order of box_corners, because the loop below pairs them by
  // index.
  if (area)
    if (const auto stored = view_section_corners(view)) corners = *stored;
  // Visits an edge just from the end whose bit is clear, giving 8 * 3 / 2 = 12 edges: corner 0
  // starts three, corner 7 none.
  for (unsigned i = 0; i < 8; ++i)
    for (unsigned bit : {1u, 2u, 4u})
      if (!(i & bit)) add_segment(out, project, corners[i], corners[i | bit]);
  return out;
}

}  // namespace dorvek
