#pragma once

// Where a linear dimension's label and end marks sit on the screen, worked
// out from the screen image of its dimension line: the label lies on the
// side above the line, centred along it and turned with it, reading left to
// right, or upwards for a vertical line, as a drawing is read from its
// bottom or right edge (never upside down); a tick, a short heavy stroke at
// 45° across the line, marks each witness point. The label's background
// stays clear of the line and of the ticks whatever the zoom, so the text
// never crosses what it measures. Everything is in screen points, y down.

#include <array>
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

namespace dorvek {

// Half the length of a tick and its stroke, screen points.
inline constexpr float kDimensionTickHalfLength = 4.0f;
inline constexpr float kDimensionTickWidth = 1.6f;
// The gap between the dimension line and the near edge of the label's
// background: past a tick's reach across the line (4 × sin 45° ≈ 2.83).
inline constexpr float kDimensionLabelGap = 3.5f;
// The background is the text's box grown by this much in width and height.
inline constexpr glm::vec2 kDimensionLabelMargin{4.0f, 2.0f};

struct PlanDimensionLayout {
  std::optional<std::int64_t> owner;  // the element the dimension belongs to
  glm::vec2 line_start{};             // the dimension line's ends (the witness points on it)
  glm::vec2 line_end{};
  std::array<std::array<glm::vec2, 2>, 2> ticks{};  // at line_start, then at line_end
  // The direction the label reads in (unit length) and its rotation from
  // the screen's x axis, radians in [−π/2, π/2): −π/2 reads up the screen.
  glm::vec2 reading{1.0f, 0.0f};
  float label_angle_radians = 0.0f;
  glm::vec2 label_centre{};
  glm::vec2 label_box_size{};  // along `reading`, then across it
  // The background's corners, in order round the box from the text's top
  // left (as read) to its bottom left.
  std::array<glm::vec2, 4> label_box{};
};

// `label_size` is the laid-out text's width and height. A line of no screen
// length (a dimension zoomed far out) reads left to right.
PlanDimensionLayout layout_plan_dimension(glm::vec2 line_start, glm::vec2 line_end,
                                          glm::vec2 label_size);

// The smallest distance from the line segment to the label's background
// (0 when they meet): what keeps the text legible.
float label_clearance(const PlanDimensionLayout& layout);

}  // namespace dorvek
