/*
 * Checks how a model joins beams and columns with bolted joints. Helpers place members and read
 * joints back in millimetres, while the model keeps coordinates in feet. A table of small layouts
 * is run through the joint command; the test compares the points, then repeats and undoes the
 * command, using digests and the undo stack to see what changed. Two further tests cover a single
 * plate placed directly and the oriented box a member is measured by.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kGrey{128, 128, 128, 255};

// A beam 200 x 400 mm along a plan segment, its bottom `bottom` mm above
// the level; a column 400 x 400 mm around a plan point from `bottom` up by
// `height`.
void beam(Model& m, std::size_t level, PlanPoint a, PlanPoint b, double bottom = 3000) {
  // An ASSERT in a helper returns from the helper alone, so a failed placement is reported and the
  // test goes on with whatever was built.
  ASSERT_TRUE(m.add_linear_element("IFCBEAM", "B", level, a, b, bottom, 200, 400, false, kGrey));
}
void column(Model& m, std::size_t level, PlanPoint at, double bottom, double height) {
  ASSERT_TRUE(m.add_box_element("IFCCOLUMN", "C", level, {at[0] - 200, at[1] - 200},
                                {at[0] + 200, at[1] + 200}, bottom, height, kGrey));
}

std::array<double, 3> joint_point(const Model& m, ElementId id) {
  const auto& at = *m.elements.at(id).insert;
  return {at[0] * kMm, at[1] * kMm, at[2] * kMm};
}

TEST(BoltedJoints, OneJointWhereABeamEndMeetsABeamOrAColumn) {
  set_current_language(Language::Russian);
  const struct {
    const char* what;
    std::function<void(Model&)> build;
    std::vector<std::array<double, 3>> joints;  // mm
  } cases[] = {
      {"two beams end to end",
       [](Model& m) {
         // Beams are 400 high from 3000, so they span 3000 to 3400 and the joint is expected at
         // the middle, 3200.
         beam(m, 0, {0, 0}, {3000, 0});
         beam(m, 0, {3000, 0}, {6000, 0});
       },
       {{3000, 0, 3200}}},
      {"a beam ending on another beam's side takes the foot on its axis",
       [](Model& m) {
         // The first beam is 200 wide about x = 0, so its side is at x = 100, exactly where the
         // second begins. The expected point moves back to the axis, x = 0, and keeps y = 700.
         beam(m, 0, {0, -2000}, {0, 2000});
         beam(m, 0, {100, 700}, {3000, 700});
       },
       {{0, 700, 3200}}},
      {"a beam 20 mm short of a column's face",
       [](Model& m) {
         // The column reaches 200 from its centre, so a beam starting at 220 leaves a 20 mm gap
         // and still joins, while the next case leaves 30 mm and does not. The joint point is the
         // column's centre, not the beam's end.
         column(m, 0, {0, 0}, 0, 4000);
         beam(m, 0, {220, 0}, {3000, 0});
       },
       {{0, 0, 3200}}},
      {"a beam 30 mm short of a column's face",
       [](Model& m) {
         column(m, 0, {0, 0}, 0, 4000);
         beam(m, 0, {230, 0}, {3000, 0});
       },
       {}},
      {"a column top 100 mm below the beam",
       [](Model& m) {
         column(m, 0, {0, 0}, 0, 2900);
         beam(m, 0, {0, 0}, {3000, 0});
       },
       {}},
      {"a column top 20 mm below the beam: the joint halfway in the overlap",
       [](Model& m) {
         // 2990 is halfway between the column's top at 2980 and the beam's bottom at 3000.
         column(m, 0, {0, 0}, 0, 2980);
         beam(m, 0, {0, 0}, {3000, 0});
       },
       {{0, 0, 2990}}},
      {"beams of another level are left out, columns of every level count",
       [](Model& m) {
         // Level 2 is 10 ft up: these stand on the first level's floor.
         column(m, 1, {0, 0}, -10 * kMm, 4000);
         // Offsets count from the member's own level, 3048 mm up, so -48 puts these beams at 3000
         // too. They meet at x = 8000 and would add a second joint if the command for level 0 took
         // them in.
         beam(m, 1, {5000, 0}, {8000, 0}, 3000 - 10 * kMm);
         beam(m, 1, {8000, 0}, {9000, 0}, 3000 - 10 * kMm);
         beam(m, 0, {200, 0}, {3000, 0});
       },
       {{0, 0, 3200}}},
      {"a rotated beam onto a column",
       [](Model& m) {
         // The beam's near end is 173.2 mm along x and 100 along y from the centre, inside the
         // column's 200 mm half-width, so the joint is expected at the centre again.
         column(m, 0, {1000, 1000}, 0, 4000);
         // Its end 200 mm from the column's centre, at 30 degrees.
         beam(m, 0, {1000 + 1500 * std::sqrt(3.0), 2500}, {1000 + 100 * std::sqrt(3.0), 1100});
       },
       {{1000, 1000, 3200}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m = test::small_model();
    c.build(m);
    const std::string before = test::model_digest(m);
    const std::size_t steps = m.history->undo.size();
    const std::vector<ElementId> ids = m.add_beam_column_joints(0);
    ASSERT_EQ(ids.size(), c.joints.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto at = joint_point(m, ids[i]);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.joints[i][k], 0.01) << "axis " << k;
      EXPECT_EQ(m.elements.at(ids[i]).name, "Болтовой стык");
      EXPECT_EQ(m.elements.at(ids[i]).ifc, "IFCELEMENTASSEMBLY");
    }
    if (ids.empty()) {
      // A command that finds nothing must not leave an empty undo step.
      EXPECT_EQ(m.history->undo.size(), steps);
      continue;
    }
    EXPECT_EQ(m.history->undo.size(), steps + 1);  // the whole command
    // Again: every point already has its joint.
    const std::string placed = test::edit_digest(m);
    EXPECT_TRUE(m.add_beam_column_joints(0).empty());
    EXPECT_EQ(test::edit_digest(m), placed);
    // One undo has to bring back the starting model, which would also fail if the empty second run
    // had recorded a step of its own.
    m.undo();
    EXPECT_EQ(test::model_digest(m), before);
  }
}

// The splice plate: 300 x 160 x 20 mm along the beam, centred on the
// joint's height above the level; too small or not a number is refused.
TEST(BoltedJoints, SplicePlateAndItsRefusals) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const auto id = m.place_bolted_joint(1, {0, 0}, {300, 0}, 500, 160);
  ASSERT_TRUE(id) << id.error();
  const Element& plate = m.elements.at(*id);
  // Level 1 lies 10 ft up, and height 500 is the middle of the 20 mm plate: 490 to 510 above the
  // level. The width 160 gives 80 to each side of the line.
  const std::array<double, 3> lo{0, -80, 10 * kMm + 490}, hi{300, 80, 10 * kMm + 510};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(plate.lo[k] * kMm, lo[k], 1e-3) << "axis " << k;
    EXPECT_NEAR(plate.hi[k] * kMm, hi[k], 1e-3) << "axis " << k;
  }
  const std::string small = "Для болтового стыка требуется накладка не меньше 100 × 100 мм.";
  const std::string not_finite = "Проверьте координаты, отметку и ширину болтового стыка.";
  // 99 is just under the limit, once as the distance between the points and once as the width.
  const struct {
    PlanPoint start, end;
    double height, width;
    const std::string& error;
  } refused[] = {
      {{0, 0}, {99, 0}, 0, 160, small},
      {{0, 0}, {300, 0}, 0, 99, small},
      {{0, 0}, {300, 0}, std::nan(""), 160, not_finite},
      {{0, INFINITY}, {300, 0}, 0, 160, not_finite},
  };
  const std::string before = test::edit_digest(m);
  for (const auto& r : refused) {
    const auto result = m.place_bolted_joint(0, r.start, r.end, r.height, r.width);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), r.error);
  }
  EXPECT_EQ(test::edit_digest(m), before);
}

// The box a member is measured by follows its own direction; a member with
// more inside it than its box's faces says so, and one without a mesh has
// no extent.
TEST(BoltedJoints, RectangularExtentFollowsTheMember) {
  Model m = test::small_model();
  const double angle = std::numbers::pi / 6;
  const PlanPoint a{100, 200}, b{100 + 4000 * std::cos(angle), 200 + 4000 * std::sin(angle)};
  const ElementId tilted =
      *m.add_linear_element("IFCBEAM", "B", 0, a, b, 1000, 300, 500, false, kGrey);
  const ElementId truss =
      *m.add_linear_element("IFCBEAM", "T", 0, {0, 0}, {6000, 0}, 0, 300, 500, true, kGrey);
  const auto extent = m.rectangular_extent(m.elements.at(tilted));
  ASSERT_TRUE(extent);
  EXPECT_NEAR(extent->axis[0], std::cos(angle), 1e-6);
  EXPECT_NEAR(extent->axis[1], std::sin(angle), 1e-6);
  EXPECT_NEAR(extent->centre[0], (a[0] + b[0]) / 2, 1e-3);
  EXPECT_NEAR(extent->centre[1], (a[1] + b[1]) / 2, 1e-3);
  EXPECT_NEAR(extent->length, 4000, 1e-3);
  EXPECT_NEAR(extent->width, 300, 1e-3);
  EXPECT_NEAR(extent->bottom, 1000, 1e-3);
  EXPECT_NEAR(extent->height, 500, 1e-3);
  EXPECT_TRUE(extent->exact);

  const auto framed = m.rectangular_extent(m.elements.at(truss));
  ASSERT_TRUE(framed);
  EXPECT_NEAR(framed->length, 6000, 1e-3);
  EXPECT_FALSE(framed->exact);  // the diagonals run through the inside

  // Works on a copy, so the model's own beam keeps its parts.
  Element bare = m.elements.at(tilted);
  bare.parts.clear();
  EXPECT_FALSE(m.rectangular_extent(bare));
}

}  // namespace
}  // namespace dorvek
