// A dimension's label and ticks on the screen: the label above its line,
// centred and turned with it, readable whichever way the line was drawn,
// its background clear of the line and of the ticks; a tick across each
// witness point at 45°.

#include "src/plan_view/plan_dimension_layout.hpp"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace dorvek {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(PlanDimensionLayout, LabelAboveTheLineCentredTurnedAndReadable) {
  struct Case {
    const char* what;
    glm::vec2 a, b;
    float angle;  // the label's rotation on the screen (y down)
  };
  const glm::vec2 o{200, 150};
  const float c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const Case cases[] = {
      {"horizontal, drawn left to right", o, o + glm::vec2(120, 0), 0},
      {"horizontal, drawn right to left, still reads left to right", o + glm::vec2(120, 0), o, 0},
      {"vertical, drawn up the screen, reads upwards", o, o + glm::vec2(0, -90), -kPi / 2},
      {"vertical, drawn down the screen, reads upwards too", o, o + glm::vec2(0, 90), -kPi / 2},
      {"vertical but for rounding, reads upwards", o, o + glm::vec2(-1e-6f, 90), -kPi / 2},
      {"rising 30°", o, o + 100.0f * glm::vec2(c30, -s30), -kPi / 6},
      {"rising 30°, drawn backwards", o + 100.0f * glm::vec2(c30, -s30), o, -kPi / 6},
      {"falling 30°", o, o + 100.0f * glm::vec2(c30, s30), kPi / 6},
      {"falling 30°, drawn backwards", o + 100.0f * glm::vec2(c30, s30), o, kPi / 6},
      {"steep, 80° down to the left", o, o + 100.0f * glm::vec2(-0.17365f, 0.98481f),
       -80 * kPi / 180},
      {"no screen length (zoomed far out)", o, o, 0},
  };
  const glm::vec2 text{46, 11.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlanDimensionLayout l = layout_plan_dimension(c.a, c.b, text);
    EXPECT_NEAR(l.label_angle_radians, c.angle, 1e-3f);
    // Readable: never turned past a quarter either way.
    EXPECT_GE(l.label_angle_radians, -kPi / 2 - 1e-6f);
    EXPECT_LT(l.label_angle_radians, kPi / 2);
    EXPECT_NEAR(l.reading.x, std::cos(c.angle), 1e-3f);
    EXPECT_NEAR(l.reading.y, std::sin(c.angle), 1e-3f);

    // Clear of the line by the gap, whatever the label's size.
    EXPECT_NEAR(label_clearance(l), kDimensionLabelGap, 1e-3f);
    // Centred along the line, on the side above the text as read (for a
    // line that is not vertical that is up the screen).
    const glm::vec2 middle = (c.a + c.b) * 0.5f;
    const glm::vec2 up{l.reading.y, -l.reading.x};
    EXPECT_NEAR(glm::dot(l.label_centre - middle, l.reading), 0, 1e-3f);
    EXPECT_NEAR(glm::dot(l.label_centre - middle, up), kDimensionLabelGap + (text.y + 2) / 2,
                1e-3f);
    if (std::abs(l.reading.x) > 1e-3f) {
      EXPECT_LT(l.label_centre.y, middle.y);
    }
    // The box is the text's box and its margin, turned with the text; its
    // corners run from the top left as read.
    EXPECT_EQ(l.label_box_size, text + kDimensionLabelMargin);
    EXPECT_NEAR(glm::length(l.label_box[1] - l.label_box[0]), text.x + 4, 1e-3f);
    EXPECT_NEAR(glm::length(l.label_box[3] - l.label_box[0]), text.y + 2, 1e-3f);
    EXPECT_NEAR(glm::dot(l.label_box[1] - l.label_box[0], l.reading), text.x + 4, 1e-3f);
    EXPECT_GT(glm::dot(l.label_box[0] - l.label_box[3], up), 0);

    // A tick through each witness point at 45° to the line, and the label
    // clear of them as well.
    const glm::vec2 ends[2] = {c.a, c.b};
    for (int k = 0; k < 2; ++k) {
      const auto& t = l.ticks[k];
      EXPECT_NEAR(glm::length((t[0] + t[1]) * 0.5f - ends[k]), 0, 1e-3f);
      const glm::vec2 d = t[1] - t[0];
      EXPECT_NEAR(glm::length(d), 2 * kDimensionTickHalfLength, 1e-3f);
      EXPECT_NEAR(std::abs(glm::dot(d, l.reading)) / glm::length(d), std::sqrt(0.5f), 1e-3f);
      PlanDimensionLayout tick_as_line = l;
      tick_as_line.line_start = t[0];
      tick_as_line.line_end = t[1];
      EXPECT_GT(label_clearance(tick_as_line), 0.5f);
    }
  }
}

// The clearance the checks rely on finds a label on its line, across it
// or beside its end.
TEST(PlanDimensionLayout, ClearanceOfABoxMovedOntoItsLine) {
  const PlanDimensionLayout l = layout_plan_dimension({0, 0}, {100, 0}, {40, 10});
  struct Case {
    const char* what;
    glm::vec2 shift;
    float clearance;
  };
  const float above = kDimensionLabelGap;
  const Case cases[] = {
      {"as laid out", {0, 0}, above},
      {"centred on the line", {0, above + 6}, 0},
      {"its edge on the line", {0, above}, 0},
      {"beyond the line's end, level with it", {200, above + 6}, 128},  // 228 - 100
      {"below the line, clear", {0, above + 12 + 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanDimensionLayout moved = l;
    for (glm::vec2& p : moved.label_box) p += c.shift;
    EXPECT_NEAR(label_clearance(moved), c.clearance, 1e-3f);
  }
  // A line wholly inside the box.
  PlanDimensionLayout inside = l;
  inside.line_start = inside.line_end = l.label_centre;
  EXPECT_EQ(label_clearance(inside), 0.0f);
}

}  // namespace
}  // namespace dorvek
