/*
 * Checks one line that is accepted and one example for each kind of refusal, all built from plain
 * number lists by `curve`.
 */
#include "quelmar/wall_csg/straight_wall_line.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using testing::named;

ArchiveValue numbers(std::vector<double> v) {
  av::List l;
  for (double d : v) l.items.push_back(av::F64{d});
  return l;
}

// Takes vectors of any length, so a test can leave a number out.
Object curve(std::vector<double> origin, std::vector<double> dir, std::vector<double> ends) {
  Object o;
  o.fields = {named("m_origin", numbers(std::move(origin))),
              named("m_dirVec", numbers(std::move(dir))),
              named("m_endParams", numbers(std::move(ends)))};
  return o;
}

TEST(StraightWallLine, ReadsHorizontalUnitLinesOfPositiveLength) {
  // The parameters 1 to 5 run along y from the origin (1, 2): the start is y = 2 + 1 = 3 and the
  // end 3 + 4 = 7. The origin's z of 3 has no effect.
  const auto line = read_straight_wall_line(curve({1, 2, 3}, {0, 1, 0}, {1, 5}));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->start, (std::array<double, 2>{1, 3}));
  EXPECT_EQ(line->end(), (std::array<double, 2>{1, 7}));
  EXPECT_EQ(line->length, 4);
  // The slope of 1e-5 exceeds the 1e-6 limit, and a length of 1.001 is off by more than 1e-5.
  // Equal end parameters are refused too, since the length would be 0.
  struct Case {
    const char* what;
    Object curve;
    const char* refusal;
  } cases[] = {
      {"two origin numbers", curve({1, 2}, {1, 0, 0}, {0, 1}), "malformed wall driving line"},
      {"sloped", curve({0, 0, 0}, {1, 0, 1e-5}, {0, 1}),
       "wall requires a straight horizontal driving line"},
      {"not unit", curve({0, 0, 0}, {1.001, 0, 0}, {0, 1}),
       "wall requires a straight horizontal driving line"},
      {"descending", curve({0, 0, 0}, {1, 0, 0}, {1, 1}),
       "wall requires a straight horizontal driving line"},
      {"NaN direction", curve({0, 0, 0}, {std::nan(""), 0, 0}, {0, 1}),
       "wall requires a straight horizontal driving line"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_straight_wall_line(c.curve).error(), c.refusal) << c.what;
}

}  // namespace
}  // namespace quelmar
