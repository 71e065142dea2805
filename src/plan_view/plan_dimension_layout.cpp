#include "src/plan_view/plan_dimension_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace dorvek {
namespace {

// Below this a direction's x counts as none: a line drawn vertically but
// for rounding reads upwards, not flipping over at every pixel of a pan.
constexpr float kVerticalTolerance = 1e-4f;

float cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

float point_segment_distance(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
  const glm::vec2 ab = b - a;
  const float l2 = glm::dot(ab, ab);
  const float t = l2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + t * ab));
}

// A proper crossing; touching and overlapping segments meet at an end,
// which the point distances find.
bool segments_cross(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
  const float d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
  const float d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

float segment_distance(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d) {
  if (segments_cross(a, b, c, d)) return 0.0f;
  return std::min({point_segment_distance(a, c, d), point_segment_distance(b, c, d),
                   point_segment_distance(c, a, b), point_segment_distance(d, a, b)});
}

bool inside_convex(glm::vec2 p, const std::array<glm::vec2, 4>& box) {
  bool positive = false, negative = false;
  for (std::size_t k = 0; k < box.size(); ++k) {
    const float side = cross(box[(k + 1) % box.size()] - box[k], p - box[k]);
    positive = positive || side > 0;
    negative = negative || side < 0;
  }
  return !(positive && negative);
}

}  // namespace

PlanDimensionLayout layout_plan_dimension(glm::vec2 line_start, glm::vec2 line_end,
                                          glm::vec2 label_size) {
  PlanDimensionLayout out;
  out.line_start = line_start;
  out.line_end = line_end;
  const glm::vec2 along = line_end - line_start;
  const float length = glm::length(along);
  glm::vec2 u{1.0f, 0.0f};
  if (length > 0.0f && std::isfinite(length)) u = along / length;
  // Read left to right; a vertical line reads up the screen (y down).
  if (std::abs(u.x) < kVerticalTolerance)
    u = {0.0f, -1.0f};
  else if (u.x < 0.0f)
    u = -u;
  out.reading = u;
  out.label_angle_radians = std::atan2(u.y, u.x);
  // Above the text as read: the reading direction turned a quarter
  // counter-clockwise on the screen.
  const glm::vec2 up{u.y, -u.x};

  const glm::vec2 tick = (u + up) * (kDimensionTickHalfLength / std::sqrt(2.0f));
  out.ticks = {{{line_start - tick, line_start + tick}, {line_end - tick, line_end + tick}}};

  out.label_box_size = label_size + kDimensionLabelMargin;
  const glm::vec2 half = out.label_box_size * 0.5f;
  const glm::vec2 middle = (line_start + line_end) * 0.5f;
  out.label_centre = middle + up * (kDimensionLabelGap + half.y);
  out.label_box = {
      out.label_centre - u * half.x + up * half.y, out.label_centre + u * half.x + up * half.y,
      out.label_centre + u * half.x - up * half.y, out.label_centre - u * half.x - up * half.y};
  return out;
}

float label_clearance(const PlanDimensionLayout& layout) {
  const auto& box = layout.label_box;
  if (inside_convex(layout.line_start, box) || inside_convex(layout.line_end, box)) return 0.0f;
  float nearest = std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < box.size(); ++k)
    nearest = std::min(nearest, segment_distance(layout.line_start, layout.line_end, box[k],
                                                 box[(k + 1) % box.size()]));
  return nearest;
}

}  // namespace dorvek
