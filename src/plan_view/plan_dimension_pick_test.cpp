// The click's dimension pick on the layouts a frame drew: within 5 points
// of the dimension line or on the label's background, never an excluded
// one or one without an id, and no choice between two different
// dimensions that lie as near.

#include "src/plan_view/plan_dimension_pick.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// A horizontal dimension line from (100, 100) to (300, 100), its label
// above it centred at (200, 80), 40 × 14 points.
PlanDimensionLayout layout(std::optional<std::int64_t> owner, float y = 100,
                           glm::vec2 reading = {1, 0}) {
  PlanDimensionLayout l;
  l.owner = owner;
  l.line_start = {100, y};
  l.line_end = {300, y};
  l.reading = reading;
  l.label_centre = {200, y - 20};
  l.label_box_size = {40, 14};
  return l;
}

TEST(PlanDimensionPick, TheLineOrTheLabelPicksOnlyAnIdentifiedShownDimension) {
  const ElementIdSet none, excluded{7};
  const struct {
    const char* what;
    std::vector<PlanDimensionLayout> drawn;
    std::array<float, 2> pointer;
    const ElementIdSet* excluded;
    std::optional<std::int64_t> id;
  } cases[] = {
      {"5 points from the line", {layout(7)}, {150, 105}, &none, 7},
      {"5.1 points from the line", {layout(7)}, {150, 105.1f}, &none, std::nullopt},
      {"past the line's end", {layout(7)}, {304, 100}, &none, 7},
      {"on the label, far from the line", {layout(7)}, {219, 74}, &none, 7},
      {"beside the label", {layout(7)}, {221, 74}, &none, std::nullopt},
      {"on the label of a line turned upright", {layout(7, 100, {0, -1})}, {205, 62}, &none, 7},
      {"no id yet", {layout(std::nullopt)}, {150, 100}, &none, std::nullopt},
      {"excluded", {layout(7)}, {150, 100}, &excluded, std::nullopt},
      {"nowhere near", {layout(7)}, {150, 300}, &none, std::nullopt},
      {"a pointer of no number", {layout(7)}, {NAN, 100}, &none, std::nullopt},
      {"the nearer of two a point apart", {layout(8, 102), layout(9, 99)}, {150, 100}, &none, 9},
      {"two segments of one dimension", {layout(8), layout(8, 100.2f)}, {150, 100}, &none, 8},
  };
  for (const auto& c : cases) {
    const DimensionPick pick = pick_dimension_at(c.drawn, c.pointer, *c.excluded);
    EXPECT_EQ(pick.id, c.id) << c.what;
    EXPECT_FALSE(pick.overlapping) << c.what;
  }
}

TEST(PlanDimensionPick, TwoDimensionsAsNearAreNotToldApart) {
  const ElementIdSet none;
  // Both lines 2 points from the pointer, and 0.4 points apart.
  for (const float other : {102.0f, 97.6f}) {
    const std::vector<PlanDimensionLayout> drawn{layout(8, 98), layout(9, other)};
    const DimensionPick pick = pick_dimension_at(drawn, {150, 100}, none);
    EXPECT_TRUE(pick.overlapping) << other;
    EXPECT_EQ(pick.id, std::nullopt) << other;
  }
  // A segment of no screen length is picked through its label alone.
  PlanDimensionLayout point = layout(5);
  point.line_end = point.line_start;
  const std::vector<PlanDimensionLayout> drawn{point};
  EXPECT_EQ(pick_dimension_at(drawn, {100, 100}, none).id, std::nullopt);
  EXPECT_EQ(pick_dimension_at(drawn, {200, 80}, none).id, 5);
}

}  // namespace
}  // namespace dorvek
