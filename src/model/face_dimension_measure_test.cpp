// Face dimensions measured against the walls they are tied to.

#include "src/model/face_dimension_measure.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

// Coordinates and thickness are in feet here, as the wall line stores them, while the expected
// results are in millimetres.
Element wall(ElementId id, Point3d start, Point3d end, double thickness) {
  Element e;
  e.id = id;
  e.ifc = "IFCWALL";
  e.wall_line = WallLine{start, end, 10, thickness};
  return e;
}

class FaceDimensions : public ::testing::Test {
 protected:
  // Labels are compared as text, so the language and the length unit are fixed before each test.
  void SetUp() override {
    set_current_language(Language::Russian);
    model.unit = LengthUnit::Mm;
    model.elements[1] = wall(1, {0, 0, 0}, {10, 0, 0}, 1);
    model.elements[2] = wall(2, {0, 10, 0}, {10, 11, 0}, 1);  // not parallel to wall 1
    // Same line as wall 1 but with zero thickness, so it has no faces to sit on.
    model.elements[3] = wall(3, {0, 0, 0}, {10, 0, 0}, 0);
  }
  // The nonzero id makes this a stored dimension. Its placement at x = 0, y = 500 fixes the line
  // that the ends are projected onto.
  FaceDimension dimension(Witness a, Witness b, FaceDimensionDirection direction) {
    FaceDimension d;
    d.id = kFirstFaceDimensionId;
    d.witnesses = {a, b};
    d.placement = {0, 500};
    d.direction = direction;
    return d;
  }
  Model model;
};

TEST_F(FaceDimensions, AWallSideWitnessSitsOnTheFaceOfItsSide) {
  const auto left = resolve_witness_point(WallSideWitness{1, 1, 0.5, {}}, model);
  const auto right = resolve_witness_point(WallSideWitness{1, -1, 0.5, {}}, model);
  ASSERT_TRUE(std::holds_alternative<WitnessAtFace>(left));
  // Wall 1 is 10 feet long, 3048 mm, so halfway is 1524. Its thickness of 1 foot puts the faces
  // 152.4 mm either side of the axis.
  EXPECT_NEAR(std::get<WitnessAtFace>(left).at[0], 1524, 1e-9);
  EXPECT_NEAR(std::get<WitnessAtFace>(left).at[1], 152.4, 1e-9);
  EXPECT_NEAR(std::get<WitnessAtFace>(right).at[1], -152.4, 1e-9);
  // The direction follows the wall from start to end whichever side is asked for.
  EXPECT_EQ(std::get<WitnessAtFace>(right).direction, (PlanPoint{1, 0}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      resolve_witness_point(WallSideWitness{3, 1, 0.5, {}}, model)));  // no thickness
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      resolve_witness_point(WallSideWitness{99, 1, 0.5, {}}, model)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(
      resolve_witness_point(MissingWitness{{1, 2}}, model)));
}

TEST_F(FaceDimensions, LostAndSkewedSupportsReplaceTheLength) {
  // The two faces of one wall, so the measured length is its full thickness: 152.4 + 152.4 = 304.8
  // mm.
  const auto between = dimension(WallSideWitness{1, 1, 0.5, {}},
                                 WallSideWitness{1, -1, 0.5, {}}, FaceDimensionDirection::BetweenFaces);
  auto figure = resolve_face_dimension(between, model);
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->figure.label, format_length(LengthUnit::Mm, 304.8));
  EXPECT_EQ(figure->figure.segments.size(), 5u);

  // Wall 99 does not exist, so the witness falls back to (100, 0). The vertical line passes
  // through the placement at x = 0, which moves that end to (0, 0).
  const auto lost = dimension(WallSideWitness{99, 1, 0.5, {100, 0}}, PointWitness{{100, 900}},
                              FaceDimensionDirection::Vertical);
  figure = resolve_face_dimension(lost, model);
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->figure.label, "Утрачена опора");
  EXPECT_EQ(figure->figure.line_start, (PlanPoint{0, 0}));  // the remembered point, projected

  // Wall 2 rises 1 foot over 10, so the cross product of the unit directions is about 0.1, far
  // above the 1e-7 limit.
  const auto skew = dimension(WallSideWitness{1, 1, 0.5, {}}, WallSideWitness{2, 1, 0.5, {}},
                              FaceDimensionDirection::BetweenFaces);
  EXPECT_EQ(resolve_face_dimension(skew, model)->figure.label, "Опоры больше не параллельны");

  // Two fixed points measured between faces: along (0, 1).
  const auto points = dimension(PointWitness{{0, 0}}, PointWitness{{300, 400}},
                                FaceDimensionDirection::BetweenFaces);
  // Only the y difference counts: 400, not the straight distance of 500.
  EXPECT_EQ(resolve_face_dimension(points, model)->figure.label,
            format_length(LengthUnit::Mm, 400));
}

TEST_F(FaceDimensions, CoincidentEndsGiveAZeroFigureOnlyForAStoredDimension) {
  auto same = dimension(PointWitness{{5, 5}}, PointWitness{{5, 5}}, FaceDimensionDirection::Aligned);
  const auto stored = resolve_face_dimension(same, model);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->figure.label, format_length(LengthUnit::Mm, 0));
  // Two witness lines and the dimension line; the zero-length figure has no ticks.
  EXPECT_EQ(stored->figure.segments.size(), 3u);
  // The same record as a candidate must give no figure, which is how adding such a dimension comes
  // to be refused.
  same.id = 0;
  EXPECT_FALSE(resolve_face_dimension(same, model));
}

TEST(LinearDimensionFigure, TicksAreCutAt65Millimetres) {
  const auto figure =
      build_linear_dimension_figure({0, 0}, {2000, 0}, {0, 100}, {2000, 100}, LengthUnit::Mm);
  ASSERT_TRUE(figure);
  // 0.08 of 2000 would be 160, so the cap of 65 applies. The tick runs from (0, 100) by 65 each
  // way in both x and y.
  EXPECT_EQ(figure->segments[3][0], (PlanPoint{-65, 35}));
  EXPECT_EQ(figure->segments[3][1], (PlanPoint{65, 165}));
  EXPECT_EQ(figure->label_at, (PlanPoint{1000, 100}));
  // Equal ends on the line give no figure at all; the fallback for stored dimensions belongs to
  // resolve_face_dimension.
  EXPECT_FALSE(build_linear_dimension_figure({0, 0}, {0, 0}, {0, 0}, {0, 0}, LengthUnit::Mm));
}

}  // namespace
}  // namespace dorvek
