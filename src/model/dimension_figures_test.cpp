// The dimensions of a level as figures: measurements built from their
// points, and which of the level's dimensions a plan draws, in what order
// and with which text.

#include "src/model/dimension_figures.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

double segment_length(const std::array<double, 4>& s) {
  return std::hypot(s[2] - s[0], s[3] - s[1]);
}

void expect_point(PlanPoint got, PlanPoint want) {
  EXPECT_NEAR(got[0], want[0], 1e-9);
  EXPECT_NEAR(got[1], want[1], 1e-9);
}

TEST(DimensionAnnotationFigure, LinearMeasurementsChooseTheirAxisByThePlacement) {
  set_current_language(Language::Russian);
  struct Case {
    const char* what;
    LinearMeasure measure;
    PlanPoint line_start, line_end;
    double length_mm;
    double tick_half_extent;  // along each axis
  };
  const Case cases[] = {
      {"points of one y: horizontal through the placement",
       {{0, 0}, {1000, 0}, {500, 300}},
       {0, 300},
       {1000, 300},
       1000,
       65},
      {"placement outside in x only: vertical",
       {{0, 0}, {1000, 1000}, {1200, 500}},
       {1200, 0},
       {1200, 1000},
       1000,
       65},
      {"placement outside in y more than in x: horizontal",
       {{0, 0}, {400, 1000}, {450, 1400}},
       {0, 1400},
       {400, 1400},
       400,
       32},
      {"points of one x: vertical even with the placement beside them in y",
       {{100, 0}, {100, 500}, {100, 900}},
       {100, 0},
       {100, 500},
       500,
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto f = build_dimension_annotation_figure(c.measure, LengthUnit::Mm);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->measure_line);
    expect_point((*f->measure_line)[0], c.line_start);
    expect_point((*f->measure_line)[1], c.line_end);
    EXPECT_EQ(f->label, format_length(LengthUnit::Mm, c.length_mm));
    ASSERT_EQ(f->segments.size(), 5u);
    // The witness lines run from the measured points to the line.
    EXPECT_EQ(f->segments[0], (std::array<double, 4>{c.measure.first[0], c.measure.first[1],
                                                     c.line_start[0], c.line_start[1]}));
    const auto& tick = f->segments[3];
    EXPECT_NEAR(std::abs(tick[2] - tick[0]) / 2, c.tick_half_extent, 1e-9);
    EXPECT_NEAR(std::abs(tick[3] - tick[1]) / 2, c.tick_half_extent, 1e-9);
    EXPECT_FALSE(f->arc);
  }
}

TEST(DimensionAnnotationFigure, AnglesAreMeasuredCounterClockwiseOnAnArcOfTheShorterRay) {
  const double quarter = std::numbers::pi / 2;
  // Either order of the arms gives the same arc from the x axis.
  for (const AngularMeasure m :
       {AngularMeasure{{1000, 0}, {0, 0}, {0, 400}}, AngularMeasure{{0, 400}, {0, 0}, {1000, 0}}}) {
    const auto f = build_dimension_annotation_figure(m, LengthUnit::Mm);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->arc);
    EXPECT_NEAR(f->arc->radius, 240, 1e-9);
    EXPECT_NEAR(f->arc->start_angle, 0, 1e-12);
    EXPECT_NEAR(f->arc->sweep, quarter, 1e-12);
    EXPECT_EQ(f->label, "90.0°");
    ASSERT_EQ(f->segments.size(), 4u);
    // Ticks of D = 24 mm, across the arc at its ends.
    EXPECT_NEAR(segment_length(f->segments[2]), 2 * 24 * std::sqrt(2.0), 1e-9);
    const auto& first_tick = f->segments[2];
    EXPECT_NEAR((first_tick[0] + first_tick[2]) / 2, 240, 1e-9);
    expect_point(f->label_at, {240 * std::cos(quarter / 2), 240 * std::sin(quarter / 2)});
    EXPECT_FALSE(f->measure_line);
  }
}

TEST(DimensionAnnotationFigure, RadiiCarryAnArrowheadCappedAt120Millimetres) {
  set_current_language(Language::Russian);
  const auto f =
      build_dimension_annotation_figure(RadialMeasure{{0, 0}, {0, 2000}}, LengthUnit::Mm);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->label, "R " + format_length(LengthUnit::Mm, 2000));
  ASSERT_EQ(f->segments.size(), 3u);
  for (std::size_t k = 1; k < 3; ++k) {
    EXPECT_NEAR(segment_length(f->segments[k]), 120 * std::sqrt(1 + 0.09), 1e-9);
    EXPECT_EQ(f->segments[k][0], 0);
    EXPECT_EQ(f->segments[k][1], 2000);
  }
  expect_point(f->label_at, {0, 1000});
  EXPECT_FALSE(f->arc);
}

TEST(DimensionAnnotationFigure, DegenerateGeometryGivesNoFigure) {
  const double nan = std::nan("");
  const DimensionKind cases[] = {
      LinearMeasure{{5, 5}, {5, 5}, {100, 100}},
      LinearMeasure{{0, 0}, {nan, 3}, {100, 100}},
      AngularMeasure{{1000, 0}, {0, 0}, {2000, 0}},  // collinear arms
      AngularMeasure{{0, 0}, {0, 0}, {0, 400}},      // an arm of no length
      AngularMeasure{{1, 0}, {0, 0}, {nan, 1}},
      RadialMeasure{{3, 3}, {3, 3}},
      RadialMeasure{{0, 0}, {std::numeric_limits<double>::infinity(), 0}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FALSE(build_dimension_annotation_figure(cases[i], LengthUnit::Mm)) << "case " << i;
}

TEST(DimensionAnnotationFigure, MeasurementsReadTheirPointsAsTheToolsKeepThem) {
  const auto linear = dimension_kind_of({0, MeasureKind::Linear, {{0, 0}, {10, 0}}});
  ASSERT_TRUE(linear);
  EXPECT_EQ(std::get<LinearMeasure>(*linear).placement, (PlanPoint{5, 0}));
  const auto placed = dimension_kind_of({0, MeasureKind::Linear, {{0, 0}, {10, 0}, {3, 7}}});
  EXPECT_EQ(std::get<LinearMeasure>(*placed).placement, (PlanPoint{3, 7}));
  const auto angle = dimension_kind_of({0, MeasureKind::Angular, {{1, 1}, {2, 1}, {1, 2}}});
  ASSERT_TRUE(angle);
  EXPECT_EQ(std::get<AngularMeasure>(*angle).vertex, (PlanPoint{1, 1}));
  EXPECT_EQ(std::get<AngularMeasure>(*angle).first, (PlanPoint{2, 1}));
  EXPECT_FALSE(dimension_kind_of({0, MeasureKind::Angular, {{1, 1}, {2, 1}}}));
  EXPECT_FALSE(dimension_kind_of({0, MeasureKind::Radial, {{1, 1}}}));
}

// A model of two levels with one dimension of every kind on the first, and
// the native ones owned by the level's two floor plans.
class PlanDimensions : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    m.unit = LengthUnit::Mm;
    m.levels = {{11, "L1", 0}, {12, "L2", 10}};
    m.dimension_plans = {{40, 11, "L1"}, {41, 11, "L1 furniture"}, {50, 12, "L2"}};
    m.dims = {{0, {0, 0}, {1000, 0}, {400, 0}}, {1, {0, 0}, {7, 0}, {0, 5}}};
    m.measured_dims = {{0, MeasureKind::Radial, {{0, 0}, {0, 500}}},
                       {0, MeasureKind::Angular, {{0, 0}, {1, 0}}}};  // too few points
    m.native_dims = {native(101, 40, {0, 0}, {1500, 0}),
                     native(102, std::nullopt, {0, 0}, {200, 0}), native(103, 41, {0, 0}, {300, 0}),
                     native(104, 40, {0, 0}, {400, 0})};
    m.native_dims[3].deleted = true;
    FaceDimension face;
    face.level_id = 11;
    face.witnesses = {PointWitness{{0, 0}}, PointWitness{{0, 2500}}};
    face.placement = {-300, 0};
    face.direction = FaceDimensionDirection::Vertical;
    m.face_dims = {face};
  }
  static NativePlanDimension native(ElementId id, std::optional<ElementId> owner, PlanPoint a,
                                    PlanPoint b) {
    NativePlanDimension d;
    d.element = id;
    d.level_id = 11;
    d.level_index = 0;
    d.witnesses = {a, b};
    d.placement = {0, -800};
    d.normal = {1, 0};
    d.axis_distance_mm = b[0] - a[0];
    d.owner_view = owner;
    // Metres to three places, as a metric project keeps them.
    d.linear_format = quelmar::LinearDimensionFormat{
        .mm_per_unit = 1000, .increment = 0.001, .decimals = 3, .symbol = "m"};
    return d;
  }
  Model m;
};

TEST_F(PlanDimensions, EveryKindIsDrawnInOrderWithTheDocumentsOwnText) {
  const std::vector<DimensionFigure> figures = m.plan_dimensions(0, false, 0);
  ASSERT_EQ(figures.size(), 5u);
  // The drafted dimension, its offset point on the measured line.
  ASSERT_TRUE(figures[0].measure_line);
  expect_point((*figures[0].measure_line)[0], {0, 0});
  expect_point((*figures[0].measure_line)[1], {1000, 0});
  EXPECT_FALSE(figures[0].source_id);
  // The measurement with points enough.
  EXPECT_EQ(figures[1].label, "R " + format_length(LengthUnit::Mm, 500));
  // The native ones of the level's first plan and of no plan, with the
  // value in the document's format beside the display unit's.
  EXPECT_EQ(figures[2].source_id, 101);
  EXPECT_EQ(figures[2].native_value_mm, 1500);
  EXPECT_EQ(figures[2].native_label, "1.500 m");
  EXPECT_EQ(figures[2].label, format_length(LengthUnit::Mm, 1500));
  expect_point((*figures[2].measure_line)[1], {1500, -800});
  EXPECT_EQ(figures[3].source_id, 102);
  EXPECT_EQ(figures[3].native_label, "0.200 m");
  // The face dimension, last.
  EXPECT_FALSE(figures[4].source_id);
  EXPECT_EQ(figures[4].label, format_length(LengthUnit::Mm, 2500));
}

TEST_F(PlanDimensions, EachFloorPlanOfTheLevelKeepsItsOwnNativeDimensions) {
  struct Case {
    const char* what;
    std::size_t level;
    bool use_plan;
    ElementId plan;
    std::vector<ElementId> native;
  };
  const Case cases[] = {
      {"the level's first plan", 0, false, 0, {101, 102}},
      {"its second plan", 0, true, 41, {102, 103}},
      {"a view that is no floor plan of the level", 0, true, 77, {102}},
      {"another level", 1, false, 0, {}},
      {"no level", 9, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ElementId> native;
    for (const DimensionFigure& f : m.plan_dimensions(c.level, c.use_plan, c.plan))
      if (f.source_id) native.push_back(*f.source_id);
    EXPECT_EQ(native, c.native);
  }
  // Without a format the document's text is absent, not made up.
  m.native_dims[0].linear_format.reset();
  EXPECT_FALSE(m.plan_dimensions(0, false, 0)[2].native_label);
  EXPECT_EQ(m.plan_dimensions(1, false, 0).size(), 1u);  // the drafted one of level 2
}

}  // namespace
}  // namespace dorvek
