#pragma once

// Where the anchor of the shown issue (or of the draft) is outlined over
// the view it belongs to: the screen segments of its box or area outline,
// or the marker of a point. Recomputed every frame; nothing is kept.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <glm/vec2.hpp>

#include "src/app/comments/view_restore.hpp"
#include "src/review_issues/anchor.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

// The outline's stroke: 2.5 points in (224, 91, 13), opaque; the point
// marker a circle of 7 points with a cross reaching 12 points out.
inline constexpr float kAnchorStrokeWidth = 2.5f;
inline constexpr std::uint32_t kAnchorStrokeRgb = 0xE05B0D;
inline constexpr float kAnchorMarkerRadius = 7.0f;
inline constexpr float kAnchorMarkerArm = 12.0f;

struct CanvasRect {
  float left = 0, top = 0, width = 0, height = 0;
};

// A point in model metres on the screen, or none when it is not visible.
using ScreenProjection = std::function<std::optional<glm::vec2>(const PointM&)>;

// A plan's projection: x to the right, y up, zoom in points per millimetre.
ScreenProjection plan_projection(const CanvasRect& canvas, std::array<double, 2> center_mm,
                                 double points_per_mm);
// A 3D camera's projection; points behind the camera are not visible.
ScreenProjection camera_projection(const CanvasRect& canvas, const View3d& camera,
                                   const std::array<double, 3>& scene_origin);

struct AnchorOutline {
  std::vector<std::array<glm::vec2, 2>> segments;
  std::optional<glm::vec2> marker;  // centre of the point marker
};

// `linked_bounds` is the linked element's present box when its link
// resolved it. An element anchor whose elements are all selected is left to
// the selection highlight.
AnchorOutline anchor_outline(const Anchor& anchor, const ViewContext& view,
                             const std::set<std::int64_t>& selection,
                             const std::optional<BoxM>& linked_bounds,
                             const ScreenProjection& project);

}  // namespace dorvek
