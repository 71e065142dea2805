#pragma once

// The markers of a model's review issues over the view: each anchored
// element's drawn edges in its issue's state colour, the elements of the
// shown issue in orange and twice as wide. An issue whose elements have more
// than 90,000 edges between them, unless it is the shown one, and an element
// whose edges are not known are drawn as the twelve edges of their boxes.
// A 3D view with its section box on shows only what the box keeps. A plan shows only the
// elements standing on its level (from 20 mm below to 1.2 m above it) and those on its screen.
// Recomputed every frame; nothing is kept.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "src/app/comments/anchor_outline.hpp"
#include "src/review_issues/review_history.hpp"

namespace dorvek {

struct MarkerStroke {
  std::array<glm::vec2, 2> ends;
  std::uint32_t rgb = 0;
  std::uint8_t alpha = 255;
  float width = 1;
};

// The state byte of an issue: 0 applied, 1 processing, 3 rejected, 2 the rest.
std::uint8_t marker_state(IssueStatus status);
// The stroke colour of a state; the highlighted element's is (230, 115, 12).
inline constexpr std::uint32_t kMarkerHighlightRgb = 0xE6730C;
std::uint32_t marker_rgb(std::uint8_t state);

// An element's present box, in model feet, or none when it is gone.
using ElementBoxFeet =
    std::function<std::optional<std::array<std::array<double, 3>, 2>>(std::int64_t)>;

// An element's drawn edges in model feet: how many (none when they are not
// known, and the box stands in), and the segments themselves, asked only
// for an element that is drawn by them.
struct ElementEdgesFeet {
  std::function<std::optional<std::uint64_t>(std::int64_t)> count;
  std::function<std::vector<std::array<std::array<double, 3>, 2>>(std::int64_t)> segments;
};
inline constexpr std::uint64_t kMarkerSegmentLimit = 90'000;

struct MarkerView {
  ScreenProjection project;  // metres to the screen
  CanvasRect canvas;
  // A plan's level elevation in feet: the band and the screen cull apply.
  std::optional<double> plan_level_ft;
  // A 3D view's section box (its clip matrix over scene feet, the model
  // less `scene_origin`): only the part of a marker inside it is drawn.
  std::optional<glm::mat4> clip;
  std::array<double, 3> scene_origin{};
};

// The part of the segment from `a` to `b` (model metres) that the clip
// matrix maps into the unit cube, or none. A clip coordinate that does not
// change along the segment (within 1e-8) keeps or drops it whole.
std::optional<std::array<PointM, 2>> clip_marker_segment(const glm::mat4& clip,
                                                         const std::array<double, 3>& scene_origin,
                                                         const PointM& a, const PointM& b);

std::vector<MarkerStroke> comment_markers(std::span<const Issue> issues,
                                          std::optional<std::uint64_t> focused_issue,
                                          const ElementBoxFeet& box_of, const MarkerView& view,
                                          const ElementEdgesFeet& edges = {});

}  // namespace dorvek
