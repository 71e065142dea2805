// The preview of a placed plan apart from the window: the text each plan is
// offered under, the plan's own axes, and the fit of its box into the
// canvas.

#include "src/app/native_sheet/preview/plan_preview.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

TEST(PlanPreview, OffersEachPlanByItsNumberAndName) {
  const struct {
    Language language;
    const char* name;
    const char* number;
    const char* text;
  } cases[] = {
      {Language::Russian, "A-101", "3", "3 · A-101"},
      {Language::Russian, "Level 1", "", "Level 1"},
      {Language::Russian, "", "3", "Вид 12"},
      {Language::English, "", "", "View 12"},
  };
  for (const auto& c : cases) {
    set_current_language(c.language);
    EXPECT_EQ(plan_entry_text(c.name, c.number, 12), c.text);
  }
  set_current_language(Language::Russian);
}

TEST(PlanPreview, FitsTheBoxIntoTheCanvasWithinItsMargin) {
  EXPECT_DOUBLE_EQ(preview_canvas_height(500), 290);
  EXPECT_DOUBLE_EQ(preview_canvas_height(100), 190);
  EXPECT_DOUBLE_EQ(preview_canvas_height(1000), 400);
  // A crop 200 × 100 mm in a canvas 500 × 290: 452 × 242 inside the
  // margin, 2.26 units per millimetre, the box centred.
  const auto fit = fit_preview({0, 0, 500, 290}, {-100, 0, 100, 100});
  ASSERT_TRUE(fit);
  EXPECT_NEAR(fit->scale, 2.26, 1e-12);
  const auto low = (*fit)({-100, 0}), high = (*fit)({100, 100});
  EXPECT_NEAR(low[0], 24, 1e-9);
  EXPECT_NEAR(high[0], 476, 1e-9);
  EXPECT_NEAR(low[1] - high[1], 226, 1e-9);  // y turned downwards
  EXPECT_NEAR((low[1] + high[1]) / 2, 145, 1e-9);
  // A box of a point still fits: it counts as 1 mm across.
  const auto point = fit_preview({0, 0, 500, 290}, {5, 5, 5, 5});
  ASSERT_TRUE(point);
  EXPECT_NEAR(point->scale, 242, 1e-12);
  // No room inside the margin, or a box that is not finite: nothing.
  EXPECT_FALSE(fit_preview({0, 0, 40, 290}, {0, 0, 1, 1}));
  EXPECT_FALSE(fit_preview({0, 0, 500, 290}, {0, 0, std::numeric_limits<double>::infinity(), 1}));
}

TEST(PlanPreview, DrawsThePlanInItsOwnAxesAndBoxesItsCropOrItsLines) {
  PlacedPlanDrawing plan;
  plan.frame.origin = {10, 0, 0};
  // A plan turned a quarter against the model: its right is the model's up.
  plan.frame.right = {0, 1};
  plan.frame.up = {-1, 0};
  const auto p = preview_point(plan.frame, {10 * 304.8, 2 * 304.8});
  EXPECT_NEAR(p[0], 2 * 304.8, 1e-9);
  EXPECT_NEAR(p[1], 0, 1e-9);
  auto lines = std::make_shared<std::vector<VectorSegment>>();
  lines->push_back({{10 * 304.8, 0}, {10 * 304.8, 304.8}, 1, true});
  plan.lines = lines;
  plan.grids = {{"A", {11 * 304.8, 0}, {11 * 304.8, 0}}};
  const auto box = preview_bounds(plan);
  ASSERT_TRUE(box);
  EXPECT_NEAR((*box)[0], 0, 1e-9);
  EXPECT_NEAR((*box)[1], -304.8, 1e-9);
  EXPECT_NEAR((*box)[2], 304.8, 1e-9);
  EXPECT_NEAR((*box)[3], 0, 1e-9);
  plan.frame.crop = std::array<double, 4>{-1, -2, 3, 4};
  const auto crop = preview_bounds(plan);
  ASSERT_TRUE(crop);
  const std::array<double, 4> expected{-304.8, -609.6, 914.4, 1219.2};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*crop)[i], expected[i], 1e-9) << i;
  plan.frame.crop.reset();
  plan.lines = std::make_shared<std::vector<VectorSegment>>();
  plan.grids.clear();
  EXPECT_FALSE(preview_bounds(plan));
}

}  // namespace
}  // namespace dorvek::native_sheet
