// The preview of a placed plan apart from the window: the text each plan is
// offered under, the plan's own axes, and the fit of its box into the
// canvas.

#include "src/app/native_sheet/preview/plan_preview.hpp"

#include <cmath>
#include <limits>
#include <numbers>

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

TEST(PlanPreview, ReadsADimensionLeftToRightAndUprightOnesBottomToTop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double half = std::sqrt(0.5);
  const struct {
    const char* what;
    std::optional<PreviewStroke> line;
    std::array<double, 2> reads;
  } cases[] = {
      {"no measured line", std::nullopt, {1, 0}},
      {"left to right", PreviewStroke{{{0, 0}, {10, 0}}}, {1, 0}},
      {"right to left", PreviewStroke{{{10, 0}, {0, 0}}}, {1, 0}},
      {"down the canvas", PreviewStroke{{{5, 0}, {5, 10}}}, {0, -1}},
      {"up the canvas", PreviewStroke{{{5, 10}, {5, 0}}}, {0, -1}},
      {"up to the left", PreviewStroke{{{10, 10}, {0, 0}}}, {half, half}},
      {"of no length", PreviewStroke{{{3, 3}, {3, 3}}}, {1, 0}},
      {"not finite", PreviewStroke{{{0, 0}, {nan, 1}}}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto u = dimension_reading_direction(c.line);
    EXPECT_NEAR(u[0], c.reads[0], 1e-12);
    EXPECT_NEAR(u[1], c.reads[1], 1e-12);
  }
}

TEST(PlanPreview, SetsADimensionsTextOnItsLineAndKeepsItInTheCanvas) {
  const std::array<double, 4> canvas{0, 0, 500, 290};
  const struct {
    const char* what;
    std::array<double, 2> anchor, direction;
    std::array<double, 2> position;
    double angle;
    std::array<double, 4> box;
  } cases[] = {
      // The middle of its bottom edge 2 points above the label point.
      {"along x", {100, 100}, {1, 0}, {80, 86}, 0, {80, 86, 120, 98}},
      // Reading up: its bottom faces right, 2 points left of the point.
      {"upright", {100, 100}, {0, -1}, {86, 120}, -std::numbers::pi / 2, {86, 80, 98, 120}},
      // Past the right edge: moved left as a whole, 2 points inside.
      {"at the right edge", {495, 100}, {1, 0}, {458, 86}, 0, {458, 86, 498, 98}},
      {"above the top", {100, 4}, {1, 0}, {80, 2}, 0, {80, 2, 120, 14}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PreviewLabel label = place_dimension_label(c.anchor, c.direction, {40, 12}, canvas);
    EXPECT_NEAR(label.position[0], c.position[0], 1e-9);
    EXPECT_NEAR(label.position[1], c.position[1], 1e-9);
    EXPECT_NEAR(label.angle, c.angle, 1e-12);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(label.box[i], c.box[i], 1e-9) << i;
  }
  // A text wider than the canvas keeps to its left edge.
  const auto wide = place_dimension_label({100, 100}, {1, 0}, {800, 12}, canvas);
  EXPECT_NEAR(wide.box[0], 2, 1e-9);
}

TEST(PlanPreview, DrawsADimensionsStrokesAndArcInThePlansAxes) {
  PlacedPlanDrawing plan;
  plan.frame.right = {0, 1};  // a plan turned a quarter: its right is the model's up
  plan.frame.up = {-1, 0};
  plan.lines = std::make_shared<std::vector<VectorSegment>>();
  DimensionFigure figure;
  figure.segments = {{0, 0, 0, 1000}};
  figure.arc = DimensionArc{{0, 0}, 100, 0, std::numbers::pi / 2};
  figure.label_at = {-2000, 0};
  const auto strokes = preview_dimension_strokes(plan.frame, figure);
  // The segment, then a chord for each started 5 degrees of the arc.
  ASSERT_EQ(strokes.size(), 1u + 18u);
  EXPECT_NEAR(strokes[0][1][0], 1000, 1e-9);
  EXPECT_NEAR(strokes[0][1][1], 0, 1e-9);
  EXPECT_NEAR(strokes[1][0][0], 0, 1e-9);     // the arc starts on the model's x axis,
  EXPECT_NEAR(strokes[1][0][1], -100, 1e-9);  // which is the plan's down
  EXPECT_NEAR(strokes.back()[1][0], 100, 1e-9);
  // Without a crop the box takes in the dimension's strokes and label.
  plan.dimensions = {figure};
  const auto box = preview_bounds(plan);
  ASSERT_TRUE(box);
  const std::array<double, 4> expected{0, -100, 1000, 2000};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], expected[i], 1e-9) << i;
  // A figure with a coordinate that is not a number is left out whole.
  figure.segments.push_back({0, 0, std::numeric_limits<double>::infinity(), 0});
  EXPECT_TRUE(preview_dimension_strokes(plan.frame, figure).empty());
  // The annotation crop cuts the strokes: the segment up to 500 mm along
  // the plan's right, and the label no longer counts for the box.
  figure.segments.pop_back();
  plan.frame.annotation_crop = std::array<double, 4>{-1, -1, 500 / 304.8, 1};
  const auto cut = preview_dimension_strokes(plan.frame, figure);
  ASSERT_FALSE(cut.empty());
  EXPECT_NEAR(cut[0][1][0], 500, 1e-9);
}

}  // namespace
}  // namespace dorvek::native_sheet
