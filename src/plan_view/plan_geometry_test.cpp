// The arc through three points and its tessellation, and the selection
// predicates beside the plan.

#include "src/plan_view/plan_geometry.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/project_info/model_group.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(PlanGeometry, ArcTessellation) {
  struct Case {
    const char* what;
    PlanPoint2 s, e, t;
    // The wall's width in millimetres; 0 leaves the radius unrestricted in these cases.
    double width;
    bool check;
    std::optional<ArcTessellationError> error;
    // Counts both ends, and is compared only when no error is expected.
    std::size_t points;
  };
  // The arc is divided separately on each side of the through point, so the counts are steps +
  // steps + 1. At radius 100 that is 8 + 8 + 1 = 17, each piece spanning 90° / 8 = 11.25° with a
  // chord of 200 × sin 5.625° ≈ 19.6 mm. The 200 mm wall fails at radius 100, exactly half its
  // width.
  const Case cases[] = {
      {"half circle of radius 500: 18 + 18 steps", {0, 0}, {1000, 0}, {500, 500}, 0, false, {}, 37},
      {"the other way round", {0, 0}, {1000, 0}, {500, -500}, 0, false, {}, 37},
      {"collinear", {0, 0}, {1000, 0}, {500, 0}, 0, false, ArcTessellationError::NotAnArc, 0},
      {"start on end", {0, 0}, {0, 0}, {500, 10}, 0, false, ArcTessellationError::NotAnArc, 0},
      {"not finite", {0, 0}, {1000, 0}, {NAN, 5}, 0, false, ArcTessellationError::NotAnArc, 0},
      {"radius 100 under a 200 mm wall",
       {0, 0},
       {200, 0},
       {100, 100},
       200,
       false,
       ArcTessellationError::RadiusTooSmall,
       0},
      {"radius 100: pieces of 19.6 mm",
       {0, 0},
       {200, 0},
       {100, 100},
       0,
       true,
       ArcTessellationError::SegmentTooShort,
       0},
      {"radius 100 without the length check", {0, 0}, {200, 0}, {100, 100}, 0, false, {}, 17},
      {"a huge nearly flat arc needs too many pieces",
       {0, 0},
       {1e9, 0},
       {5e8, 1e7},
       0,
       false,
       ArcTessellationError::TooManySegments,
       0},
  };
  for (const Case& c : cases) {
    const auto r = tessellate_arc_through_points(c.s, c.e, c.t, c.width, c.check);
    if (c.error) {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), *c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->size(), c.points) << c.what;
    // The ends are compared exactly, unlike the points between: they must be the given points, not
    // ones recomputed from the circle, so that neighbours still meet there.
    EXPECT_EQ(r->front(), c.s);
    EXPECT_EQ(r->back(), c.e);
    // The points lie on the circle and pass the through point.
    const auto arc = *arc_from_three_points(c.s, c.e, c.t);
    // One of the vertices has to be the through point itself; a uniform division of the whole arc
    // could step over it.
    bool through = false;
    for (const auto& p : *r) {
      EXPECT_NEAR(std::hypot(p[0] - arc.centre[0], p[1] - arc.centre[1]), arc.radius, 1e-6);
      through = through || std::hypot(p[0] - c.t[0], p[1] - c.t[1]) < 1e-6;
    }
    EXPECT_TRUE(through) << c.what;
  }
}

TEST(PlanGeometry, LabelsGroupsAndSearch) {
  Element door, wall;
  door.ifc = "IFCDOOR";
  wall.ifc = "IFCWALL";
  EXPECT_TRUE(category_is_labelled(std::nullopt, door));
  EXPECT_FALSE(category_is_labelled(std::nullopt, wall));
  // The label comes from the same lookup the function uses, so the test does not depend on its
  // wording.
  EXPECT_TRUE(category_is_labelled(category_label_for_ifc_class("IFCWALL"), wall));

  quelmar::ModelGroup g;
  g.id = 5;
  g.members = {1, 2};
  EXPECT_TRUE(group_has_selected_member({2, 9}, g));
  EXPECT_FALSE(group_has_selected_member({9}, g));
  // Each condition is broken alone: the array flag is reset before the id becomes 0, so each
  // refusal has a single cause.
  g.part_of_array = true;
  EXPECT_FALSE(group_has_selected_member({2}, g));
  g.part_of_array = false;
  g.id = 0;
  EXPECT_FALSE(group_has_selected_member({2}, g));

  Model m;
  Element e;
  e.id = 1;
  e.ifc = "IFCWALL";
  e.name = "Наружная стена";
  // The number comes first and must be passed over to reach the text. The name does not contain
  // the search word, so the match can only come from the parameter, and only after its capital К
  // is lowered.
  e.params = {{-1, ParamValue{ParamValue::Int{3}}},
              {-2, ParamValue{ParamValue::Text{"Кирпич М150"}}}};
  m.elements.emplace(1, e);
  EXPECT_TRUE(element_matches_search(m, "кирпич", e)) << "a text parameter matches";
  EXPECT_FALSE(element_matches_search(m, "бетон", e));
}

}  // namespace
}  // namespace dorvek
