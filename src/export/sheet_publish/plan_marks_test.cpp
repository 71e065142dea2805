// The grids, dimensions and title of a floor plan placed on a sheet: where
// the crop leaves a grid's line and its heads, the names centred in the
// heads and turned with the view, where the annotation crop leaves a
// dimension's lines and its text and how the text reads along its line,
// and the title's line, bubble, name and scale about the viewport's label
// point for each turn.

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "src/export/sheet_publish/plan_dimensions_paint.hpp"
#include "src/export/sheet_publish/plan_grid_heads.hpp"
#include "src/export/sheet_publish/viewport_title.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

using sheet_paint::Point;

class RecordingPainter : public sheet_paint::SheetPainter {
 public:
  explicit RecordingPainter(std::shared_ptr<const sheet_paint::SheetFonts> fonts)
      : fonts_(std::move(fonts)) {}
  struct Text {
    std::string text;
    Point top_left;
    double angle = 0, width = 0, height = 0;
    // The point of the box `along` its width and `across` its height from
    // its top-left corner, turned with the text.
    Point at(double along, double across) const {
      const double x = along * width, y = across * height;
      const double c = std::cos(angle), s = std::sin(angle);
      return {top_left.x + x * c - y * s, top_left.y + x * s + y * c};
    }
  };
  struct Circle {
    Point centre;
    double radius = 0;
  };
  std::vector<std::array<Point, 2>> segments, dashed;
  std::vector<std::vector<double>> patterns;
  std::vector<Circle> circles;
  std::vector<Text> texts;

  void rectangle(Point, Point, std::optional<sheet_paint::Rgba>,
                 std::optional<sheet_paint::Stroke>) override {}
  void segment(Point a, Point b, const sheet_paint::Stroke&) override {
    segments.push_back({a, b});
  }
  void dashed_line(std::span<const Point> points, const sheet_paint::Stroke&,
                   std::span<const double> pattern) override {
    if (points.size() == 2) dashed.push_back({points[0], points[1]});
    patterns.emplace_back(pattern.begin(), pattern.end());
  }
  void circle(Point centre, double radius, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {
    circles.push_back({centre, radius});
  }
  void text(const sheet_paint::TextBlock& block, Point top_left, sheet_paint::Rgba,
            double angle) override {
    texts.push_back({block.lines.empty() ? "" : block.lines[0].text, top_left, angle, block.width,
                     block.height});
  }
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(Point, Point) override {}
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { return *fonts_; }

 private:
  std::shared_ptr<const sheet_paint::SheetFonts> fonts_;
};

void expect_near(Point a, Point b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
}

class PlanMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    auto opened = sheet_paint::SheetFonts::interface_fonts();
    if (!opened) GTEST_SKIP() << opened.error();
    fonts = *opened;
    frame.centre = {2, 1};
    frame.scale = 0.01;
    frame.crop = std::array<double, 4>{-5, -4, 15, 4};
  }
  // The target point of a point in the plan's own feet.
  Point target_of_view(SheetXY v) const {
    return to_target(placed_plan_sheet_point_of_view(frame, v));
  }

  std::shared_ptr<const sheet_paint::SheetFonts> fonts;
  PlacedPlanFrame frame;
  // One sheet foot is 100 units; the sheet point (0, 2) is the top-left corner.
  const SheetToTarget to_target{{0, 2}, 100};
  const PlanInk ink{100 / 304.8, false};
};

using quelmar::kMillimetresPerFoot;
std::array<double, 2> mm(double x_ft, double y_ft) {
  return {x_ft * kMillimetresPerFoot, y_ft * kMillimetresPerFoot};
}

TEST_F(PlanMarks, GridsAreCutAtTheCropAndKeepTheHeadsInsideIt) {
  const struct Case {
    const char* what;
    SheetXY a, b;                                // view feet
    std::optional<std::array<SheetXY, 2>> line;  // as drawn, view feet
    std::vector<SheetXY> heads;
    std::array<bool, 2> shown{true, true};  // the heads the view gives the grid
  } cases[] = {
      {"inside", {0, -2}, {0, 2}, std::array<SheetXY, 2>{{{0, -2}, {0, 2}}}, {{0, -2}, {0, 2}}},
      {"start inside, end past the crop",
       {10, 0},
       {30, 0},
       std::array<SheetXY, 2>{{{10, 0}, {15, 0}}},
       {{10, 0}}},
      {"across the crop", {-20, 1}, {20, 1}, std::array<SheetXY, 2>{{{-5, 1}, {15, 1}}}, {}},
      {"outside", {20, -10}, {20, 10}, std::nullopt, {}},
      {"its start head hidden in the view",
       {0, -2},
       {0, 2},
       std::array<SheetXY, 2>{{{0, -2}, {0, 2}}},
       {{0, 2}},
       {false, true}},
      {"no heads", {0, -2}, {0, 2}, std::array<SheetXY, 2>{{{0, -2}, {0, 2}}}, {}, {false, false}},
  };
  for (const Case& c : cases) {
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    EXPECT_EQ(
        paint_plan_grids(painter, frame, {{"B", mm(c.a[0], c.a[1]), mm(c.b[0], c.b[1]), c.shown}},
                         to_target, ink, unmapped),
        0u);
    EXPECT_TRUE(painter.segments.empty()) << c.what;
    ASSERT_EQ(painter.dashed.size(), c.line ? 1u : 0u) << c.what;
    if (c.line) {
      expect_near(painter.dashed[0][0], target_of_view((*c.line)[0]), c.what);
      expect_near(painter.dashed[0][1], target_of_view((*c.line)[1]), c.what);
      // Dashes of 4 mm with gaps of 1.5 mm on paper.
      ASSERT_EQ(painter.patterns[0].size(), 2u);
      EXPECT_NEAR(painter.patterns[0][0], 4 * ink.units_per_mm, 1e-12);
      EXPECT_NEAR(painter.patterns[0][1], 1.5 * ink.units_per_mm, 1e-12);
    }
    ASSERT_EQ(painter.circles.size(), c.heads.size()) << c.what;
    ASSERT_EQ(painter.texts.size(), c.heads.size()) << c.what;
    for (std::size_t i = 0; i < c.heads.size(); ++i) {
      const Point centre = target_of_view(c.heads[i]);
      expect_near(painter.circles[i].centre, centre, c.what);
      EXPECT_NEAR(painter.circles[i].radius, 4 * ink.units_per_mm, 1e-12);
      EXPECT_EQ(painter.texts[i].text, "B");
      expect_near(painter.texts[i].at(0.5, 0.5), centre, c.what);
      EXPECT_EQ(painter.texts[i].angle, 0);
    }
  }
}

// The heads a view shows: the grid type's ends, each overridden by two
// bits of the view's word (1 shows, 2 hides, 0 and 3 keep the type's).
TEST(GridPlanEntry, TakesTheTypesEndsUnlessTheViewOverridesThem) {
  GridPlanBubbles bubbles;
  bubbles.grids = {{"A", {100, 10}}, {"B", {200, 20}}, {"C", {300, 30}}};
  bubbles.styles = {{10, {true, false}}, {20, {false, false}}};
  bubbles.views = {{7, {{100, 0x0E}, {200, 0x15}}}, {8, {{100, 0x09}}}};
  const struct {
    const char* name;
    std::int64_t view;
    std::optional<GridPlanEntry> entry;
  } cases[] = {
      {"A", 6, GridPlanEntry{100, {true, false}}},   // no word in the view
      {"A", 7, GridPlanEntry{100, {false, false}}},  // start hidden, end as its type
      {"A", 8, GridPlanEntry{100, {true, false}}},   // start shown, end 2: hidden
      {"B", 7, GridPlanEntry{200, {true, true}}},    // both shown
      {"C", 7, std::nullopt},                        // a type whose ends are unknown
      {"D", 7, std::nullopt},                        // a grid the document does not know
  };
  for (const auto& c : cases)
    EXPECT_EQ(grid_plan_entry(bubbles, c.name, c.view), c.entry) << c.name << " in " << c.view;
}

// The grids a placed plan shows: those of its level, with the heads the
// view gives them; none of a grid the view hides, none at all with grids
// or annotations off.
TEST(PlacedPlanGrids, AreTheLevelsGridsWithTheViewsHeads) {
  Model model;
  model.grids = {GridLine{0, {0, 0}, {0, 3000}, "A"}, GridLine{0, {0, 0}, {3000, 0}, "1"},
                 GridLine{1, {0, 0}, {0, 3000}, "A"}};
  model.wall_grid.plan_bubbles.grids = {{"A", {100, 10}}, {"1", {200, 10}}};
  model.wall_grid.plan_bubbles.styles = {{10, {true, false}}};
  model.wall_grid.plan_bubbles.views = {{7, {{200, 0x05}}}};  // "1": both ends shown
  const std::vector<PlanGrid> grids = placed_plan_grids(model, 0, 7, {});
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[0].name, "A");
  EXPECT_EQ(grids[0].b, (std::array<double, 2>{0, 3000}));
  EXPECT_EQ(grids[0].heads, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(grids[1].heads, (std::array<bool, 2>{true, true}));
  ViewVisibility hiding;
  hiding.hidden_elements = {100};
  ASSERT_EQ(placed_plan_grids(model, 0, 7, hiding).size(), 1u);
  EXPECT_EQ(placed_plan_grids(model, 0, 7, hiding)[0].name, "1");
  ViewVisibility no_grids;
  no_grids.excluded_categories = {kGridsCategory};
  EXPECT_TRUE(placed_plan_grids(model, 0, 7, no_grids).empty());
  ViewVisibility no_annotations;
  no_annotations.annotations_excluded = true;
  EXPECT_TRUE(placed_plan_grids(model, 0, 7, no_annotations).empty());
}

TEST_F(PlanMarks, GridNamesTurnWithTheViewAndBrokenGridsAreCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::uint8_t orientation : {1, 2}) {
    frame.orientation = orientation;
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    EXPECT_EQ(paint_plan_grids(painter, frame,
                               {{"12", mm(0, -2), mm(0, 2)},
                                {"X", {nan, 0}, mm(1, 1)},
                                {"\U0010FFFD", mm(1, -1), mm(1, 1)}},
                               to_target, ink, unmapped),
              1u);
    ASSERT_EQ(painter.texts.size(), 4u);
    for (const auto& text : painter.texts) EXPECT_NEAR(text.angle, -std::numbers::pi / 2, 1e-15);
    // The heads of a plan turned a quarter lie where the turn takes the ends.
    expect_near(painter.texts[0].at(0.5, 0.5), target_of_view({0, -2}), "turned head");
    EXPECT_EQ(unmapped, (std::set<char32_t>{U'\U0010FFFD'}));
  }
}

TEST_F(PlanMarks, TheTitleHangsOffTheLabelPointForEachTurn) {
  const double ft_per_mm = 1 / kMillimetresPerFoot;
  const struct Case {
    std::uint8_t orientation;
    SheetXY start, end;  // the title line on the sheet
    // Where the name's and the scale's boxes touch their anchor, in widths
    // and heights of the box from its top-left corner.
    std::array<double, 2> name_at, scale_at;
    double angle;
  } cases[] = {
      {0, {1.5, 0.7}, {3.0, 0.7}, {0, 1}, {0, 0}, 0},
      // (m, o) = (−0.5, −0.3) turned a quarter clockwise: (o, −m).
      {1, {1.7, 1.5}, {1.7, 0.0}, {1, 0}, {1, 1}, -std::numbers::pi / 2},
      {2, {2.3, 0.5}, {2.3, 2.0}, {0, 1}, {0, 0}, -std::numbers::pi / 2},
  };
  for (const Case& c : cases) {
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    paint_viewport_title(painter, {{2, 1}, {1.5, 0.7}, 1.5, 0.01, c.orientation, "Level 1", "5"},
                         to_target, ink, unmapped);
    EXPECT_TRUE(unmapped.empty());
    ASSERT_EQ(painter.segments.size(), 1u);
    expect_near(painter.segments[0][0], to_target(c.start), "line start");
    expect_near(painter.segments[0][1], to_target(c.end), "line end");
    // The bubble 5 mm back from the line's start, 6 mm across, its number in
    // its middle.
    const SheetXY direction{(c.end[0] - c.start[0]) / 1.5, (c.end[1] - c.start[1]) / 1.5};
    const Point bubble = to_target(
        {c.start[0] - direction[0] * 5 * ft_per_mm, c.start[1] - direction[1] * 5 * ft_per_mm});
    ASSERT_EQ(painter.circles.size(), 1u);
    expect_near(painter.circles[0].centre, bubble, "bubble");
    EXPECT_NEAR(painter.circles[0].radius, 6 * ink.units_per_mm, 1e-12);
    ASSERT_EQ(painter.texts.size(), 3u);
    EXPECT_EQ(painter.texts[0].text, "5");
    expect_near(painter.texts[0].at(0.5, 0.5), bubble, "number");
    EXPECT_EQ(painter.texts[1].text, "Level 1");
    EXPECT_EQ(painter.texts[2].text, "1 : 100");
    const Point anchor = to_target(
        {c.start[0] + direction[0] * 2 * ft_per_mm, c.start[1] + direction[1] * 2 * ft_per_mm});
    expect_near(painter.texts[1].at(c.name_at[0], c.name_at[1]), anchor, "name");
    expect_near(painter.texts[2].at(c.scale_at[0], c.scale_at[1]), anchor, "scale");
    for (const auto& text : painter.texts) EXPECT_NEAR(text.angle, c.angle, 1e-15);
    // The name is drawn 5 mm high and the scale 3 mm on paper.
    EXPECT_NEAR(painter.texts[1].height / painter.texts[2].height, 5.0 / 3.0, 1e-9);
  }
}

TEST(ScaleCaption, GivesTheDenominatorOfAPositiveScale) {
  const struct {
    double scale;
    const char* caption;
  } cases[] = {{0.01, "1 : 100"},
               {0.02, "1 : 50"},
               {1.0 / 48, "1 : 48"},
               {1, "1 : 1"},
               {0, ""},
               {-0.01, ""},
               {std::numeric_limits<double>::quiet_NaN(), ""},
               {std::numeric_limits<double>::denorm_min(), ""}};
  for (const auto& c : cases) EXPECT_EQ(scale_caption(c.scale), c.caption) << c.scale;
}

// A linear dimension of 2 ft measured from `a` to `b` (view feet, the
// plan's axes being the model's), its label point `label`.
DimensionFigure linear_dimension(SheetXY a, SheetXY b, SheetXY label) {
  DimensionFigure f;
  f.measure_line = std::array<PlanPoint, 2>{mm(a[0], a[1]), mm(b[0], b[1])};
  f.segments = {{mm(a[0], a[1])[0], mm(a[0], a[1])[1], mm(b[0], b[1])[0], mm(b[0], b[1])[1]}};
  f.label = "600";
  f.label_at = mm(label[0], label[1]);
  return f;
}

TEST_F(PlanMarks, DimensionTextsReadAlongTheirLinesAMillimetreOffThem) {
  const double lift = ink.units_per_mm;  // a paper millimetre on the target
  const struct Case {
    const char* what;
    SheetXY a, b;
    double angle;
    Point lifted;  // from the label point, on the target
  } cases[] = {
      {"left to right", {0, 0}, {2, 0}, 0, {0, -lift}},
      {"right to left, read left to right", {2, 0}, {0, 0}, 0, {0, -lift}},
      {"upright, read bottom to top", {0, 0}, {0, 2}, -std::numbers::pi / 2, {-lift, 0}},
      {"downwards, read bottom to top", {0, 2}, {0, 0}, -std::numbers::pi / 2, {-lift, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    EXPECT_EQ(paint_plan_dimensions(painter, frame, {linear_dimension(c.a, c.b, {1, 1})}, to_target,
                                    ink, unmapped),
              0u);
    ASSERT_EQ(painter.segments.size(), 1u);
    expect_near(painter.segments[0][0], target_of_view(c.a), "line start");
    ASSERT_EQ(painter.texts.size(), 1u);
    const auto& text = painter.texts[0];
    EXPECT_EQ(text.text, "600");
    EXPECT_NEAR(text.angle, c.angle, 1e-12);
    // The middle of the text's bottom edge is the lifted label point.
    const Point label = target_of_view({1, 1});
    expect_near(text.at(0.5, 1), {label.x + c.lifted.x, label.y + c.lifted.y}, "text");
    EXPECT_NEAR(text.height, painter.layout_text("600", kDimensionTextMm * lift).height, 1e-9);
  }
}

TEST_F(PlanMarks, TheAnnotationCropCutsDimensionsAndDropsTextsOutsideIt) {
  frame.annotation_crop = std::array<double, 4>{-6, -5, 16, 5};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Case {
    const char* what;
    DimensionFigure figure;
    std::vector<std::array<SheetXY, 2>> lines;  // view feet
    bool text;
    std::size_t left_out = 0;
  } cases[] = {
      {"inside", linear_dimension({0, 0}, {2, 0}, {1, 1}), {{{{0, 0}, {2, 0}}}}, true},
      // Past the view's crop but inside the annotation crop: drawn whole.
      {"between the crops",
       linear_dimension({0, 4.5}, {2, 4.5}, {1, 4.8}),
       {{{{0, 4.5}, {2, 4.5}}}},
       true},
      {"across its edge, its label outside",
       linear_dimension({14, 0}, {18, 0}, {17, 1}),
       {{{{14, 0}, {16, 0}}}},
       false},
      {"wholly outside", linear_dimension({20, 0}, {22, 0}, {21, 1}), {}, false},
      {"a coordinate not a number", linear_dimension({0, 0}, {nan, 0}, {1, 1}), {}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    EXPECT_EQ(paint_plan_dimensions(painter, frame, {c.figure}, to_target, ink, unmapped),
              c.left_out);
    ASSERT_EQ(painter.segments.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      expect_near(painter.segments[i][0], target_of_view(c.lines[i][0]), "start");
      expect_near(painter.segments[i][1], target_of_view(c.lines[i][1]), "end");
    }
    EXPECT_EQ(painter.texts.size(), c.text ? 1u : 0u);
  }
}

TEST_F(PlanMarks, ADimensionWithoutALineStandsAsTheViewIsTurned) {
  const double lift = ink.units_per_mm;
  const struct Case {
    std::uint8_t orientation;
    double angle;
    Point lifted;
    double across;  // the text's edge on the lifted point: 1 bottom, 0 top
  } cases[] = {
      {0, 0, {0, -lift}, 1},
      {1, -std::numbers::pi / 2, {lift, 0}, 0},
      {2, -std::numbers::pi / 2, {-lift, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.orientation));
    frame.orientation = c.orientation;
    DimensionFigure radius;
    radius.segments = {{0, 0, 304.8, 0}};
    radius.label = "R 300";
    radius.label_at = mm(0.5, 0);
    RecordingPainter painter(fonts);
    std::set<char32_t> unmapped;
    paint_plan_dimensions(painter, frame, {radius}, to_target, ink, unmapped);
    ASSERT_EQ(painter.texts.size(), 1u);
    EXPECT_NEAR(painter.texts[0].angle, c.angle, 1e-12);
    const Point label = target_of_view({0.5, 0});
    expect_near(painter.texts[0].at(0.5, c.across), {label.x + c.lifted.x, label.y + c.lifted.y},
                "text");
  }
}

TEST_F(PlanMarks, AnArcDimensionIsDrawnAsAChordForEachStartedFiveDegrees) {
  DimensionFigure angle;
  angle.arc = DimensionArc{{0, 0}, 304.8, 0, 12 * std::numbers::pi / 180};
  angle.label_at = mm(1, 0.1);
  angle.label = "12°";
  RecordingPainter painter(fonts);
  std::set<char32_t> unmapped;
  paint_plan_dimensions(painter, frame, {angle}, to_target, ink, unmapped);
  ASSERT_EQ(painter.segments.size(), 3u);
  expect_near(painter.segments[0][0], target_of_view({1, 0}), "arc start");
  const double end = 12 * std::numbers::pi / 180;
  expect_near(painter.segments[2][1], target_of_view({std::cos(end), std::sin(end)}), "arc end");
}

// The dimensions a placed plan shows: its level's, its view's own native
// ones and none another plan of the level owns, as its view hides them.
TEST(PlacedPlanDimensions, ShowsTheDimensionsItsViewShows) {
  Model model;
  model.levels = {{30, "L1", 0}, {31, "L2", 10}};
  model.dimension_plans = {{41, 30, "L1"}, {42, 30, "L1 other"}, {43, 31, "L2"}};
  model.dims = {{0, {0, 0}, {1000, 0}, {0, 400}}, {1, {0, 0}, {500, 0}, {0, 400}}};
  const auto native = [](ElementId id, ElementId owner) {
    NativePlanDimension d;
    d.element = id;
    d.level_id = 30;
    d.witnesses = {PlanPoint{0, 0}, PlanPoint{700, 0}};
    d.placement = {0, -800};
    d.normal = {1, 0};
    d.axis_distance_mm = 700;
    d.owner_view = owner;
    return d;
  };
  model.native_dims = {native(101, 41), native(102, 42)};
  const struct {
    const char* what;
    std::size_t level;
    std::int64_t view;
    void (*hide)(ViewVisibility&);
    std::vector<std::string> labels;
  } cases[] = {
      {"all shown", 0, 41, [](ViewVisibility&) {}, {"1000", "700"}},
      {"the native one hidden",
       0,
       41,
       [](ViewVisibility& v) { v.hidden_elements.insert(101); },
       {"1000"}},
      {"dimensions hidden",
       0,
       41,
       [](ViewVisibility& v) { v.excluded_categories.insert(kDimensionsCategory); },
       {}},
      {"annotations off", 0, 41, [](ViewVisibility& v) { v.annotations_excluded = true; }, {}},
      {"the other plan of the level", 0, 42, [](ViewVisibility&) {}, {"1000", "700"}},
      {"the other level", 1, 43, [](ViewVisibility&) {}, {"500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewVisibility visibility;
    c.hide(visibility);
    std::vector<std::string> labels;
    for (const DimensionFigure& f : placed_plan_dimensions(model, c.level, c.view, visibility))
      labels.push_back(f.label.substr(0, f.label.find(' ')));
    EXPECT_EQ(labels, c.labels);
  }
}

}  // namespace
}  // namespace dorvek::native_sheet
