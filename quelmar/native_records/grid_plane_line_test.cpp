/*
 * Builds plane objects in memory and checks the grid line taken from them: one plane at 45 degrees
 * with its expected ends and heights, then a table of planes that must give none.
 */
#include "quelmar/native_records/grid_plane_line.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

ArchiveValue numbers(std::initializer_list<double> values) {
  av::List list;
  for (const double v : values) list.items.push_back(av::F64{v});
  return list;
}

void add(Object& o, const char* name, ArchiveValue value) {
  o.fields.push_back({std::make_shared<const std::string>(name), std::move(value)});
}

// A grid plane with origin (10, 20, -2), the given x and y vectors, and u
// from -5 to 15, v from 0 to 40.
Object plane(ArchiveValue x, ArchiveValue y, double far_u = 15) {
  Object envelope;
  av::List corners;
  corners.items.push_back(numbers({-5, 0}));
  corners.items.push_back(numbers({far_u, 40}));
  add(envelope, "m_corners", std::move(corners));
  Object o;
  add(o, "m_origin", numbers({10, 20, -2}));
  add(o, "m_xVec", std::move(x));
  add(o, "m_yVec", std::move(y));
  add(o, "m_Envelope", std::move(envelope));
  return o;
}

TEST(GridPlaneLine, AStraightVerticalPlaneGivesItsSegmentAndHeights) {
  // With sqrt(0.5) in both x and y the vector has unit length, so the u bounds -5 and 15 move the
  // origin by -5c and 15c along both axes.
  const double c = std::sqrt(0.5);
  const auto line = grid_line_of_plane("A", plane(numbers({c, c, 0}), numbers({0, 0, 1})));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->name, "A");
  EXPECT_NEAR(line->start[0], 10 - 5 * c, 1e-12);
  EXPECT_NEAR(line->start[1], 20 - 5 * c, 1e-12);
  EXPECT_NEAR(line->end[0], 10 + 15 * c, 1e-12);
  EXPECT_NEAR(line->end[1], 20 + 15 * c, 1e-12);
  // The origin height -2 plus the v bounds 0 and 40 gives exactly -2 and 38, so these need no
  // tolerance.
  EXPECT_EQ(line->bottom, -2);
  EXPECT_EQ(line->top, 38);
}

TEST(GridPlaneLine, AnythingButAFiniteStraightVerticalPlaneGivesNone) {
  const double inf = std::numeric_limits<double>::infinity();
  // The tilted vector (0.6, 0, 0.8) has full length 1 and fails on its z part, while (2, 0, 0) is
  // horizontal and fails on its length.
  const struct {
    const char* what;
    Object plane;
  } cases[] = {
      {"a tilted x vector", plane(numbers({0.6, 0, 0.8}), numbers({0, 0, 1}))},
      {"an x vector that is not a unit", plane(numbers({2, 0, 0}), numbers({0, 0, 1}))},
      {"a plane that is not vertical", plane(numbers({1, 0, 0}), numbers({0, 0.6, 0.8}))},
      {"an infinite bound", plane(numbers({1, 0, 0}), numbers({0, 0, 1}), inf)},
      {"a vector of two numbers", plane(numbers({1, 0}), numbers({0, 0, 1}))},
      {"no envelope", Object{}},
  };
  for (const auto& c : cases) EXPECT_FALSE(grid_line_of_plane("A", c.plane)) << c.what;
}

}  // namespace
}  // namespace quelmar
