// Reading an edge's points: each stored end point gives its four numbers
// ((u, v) on either side) whatever shape the decoder stored them in, and an
// end point of any other count of numbers is not one.

#include "quelmar/grep_mesh/face_loops.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The pair (a, b), packed as a decoder asked for compact lists packs it.
ArchiveValue packed(double a, double b) { return compact_number_lists(list({num(a), num(b)})); }

Object edge_with_ends(ArchiveValue start, ArchiveValue end) {
  Object edge;
  edge.fields.push_back(named("m_firstAndLastEdgePnts", list({std::move(start), std::move(end)})));
  return edge;
}

TEST(EdgePoints, EveryStoredShapeOfAnEndPointGivesItsFourNumbers) {
  struct Case {
    const char* name;
    // An end point holding the numbers (a, b, c, d), or shaped to hold
    // another count of them.
    ArchiveValue (*end_point)(double a, double b, double c, double d);
    bool four;  // holds exactly those four numbers
  };
  const std::vector<Case> cases{
      {"an object of one list of two packed pairs",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({packed(a, b), packed(c, d)}))});
       },
       true},
      {"an object of one list of two listed pairs",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({list({num(a), num(b)}), list({num(c), num(d)})}))});
       },
       true},
      {"a list of four doubles",
       [](double a, double b, double c, double d) {
         return list({num(a), num(b), num(c), num(d)});
       },
       true},
      {"four packed doubles",
       [](double a, double b, double c, double d) {
         return compact_number_lists(list({num(a), num(b), num(c), num(d)}));
       },
       true},
      {"integers, a float and a flag passed over",
       [](double a, double b, double c, double d) {
         return list({integer(static_cast<std::int64_t>(a)), boolean(true),
                      ArchiveValue(av::F32{static_cast<float>(b)}),
                      integer(static_cast<std::int64_t>(c)), num(d)});
       },
       true},
      {"an object of two fields, a pair each",
       [](double a, double b, double c, double d) {
         return obj({named("m_first", packed(a, b)), named("m_second", packed(c, d))});
       },
       true},
      {"an empty list after the four numbers",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({packed(a, b), packed(c, d), list({})}))});
       },
       true},
      {"a pair nested two lists deep",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({list({list({num(a), num(b)})}), packed(c, d)}))});
       },
       true},
      {"a fifth number two lists deep",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({packed(a, b), list({num(c), list({num(d), num(a)})})}))});
       },
       false},
      {"a fifth number nested after the four",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({packed(a, b), packed(c, d), list({num(a)})}))});
       },
       false},
      {"a fifth number",
       [](double a, double b, double c, double d) {
         return obj({named("m_pnt", list({packed(a, b), packed(c, d), num(a)}))});
       },
       false},
      {"three numbers",
       [](double a, double b, double c, double) {
         return obj({named("m_pnt", list({packed(a, b), num(c)}))});
       },
       false},
  };
  for (const Case& c : cases) {
    const Object edge = edge_with_ends(c.end_point(1, 2, 3, 4), c.end_point(5, 6, 7, 8));
    for (const unsigned side : {0u, 1u}) {
      const auto points = edge_points_on_side(edge, side);
      if (!c.four) {
        EXPECT_FALSE(points) << c.name;
        continue;
      }
      const std::vector<ParamPoint> expected = side == 0 ? std::vector<ParamPoint>{{1, 2}, {5, 6}}
                                                         : std::vector<ParamPoint>{{3, 4}, {7, 8}};
      EXPECT_EQ(points, std::optional(expected)) << c.name << ", side " << side;
    }
  }
}

}  // namespace
}  // namespace quelmar
