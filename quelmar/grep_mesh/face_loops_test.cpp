// Reading an edge's points: each stored end point gives its four numbers
// ((u, v) on either side) whatever shape the decoder stored them in, and an
// end point of any other count of numbers is not one. Tracing the faces of
// one node with the edges its faces read before: each face gets the loops,
// or the refusal, it gets reading every edge itself.

#include "quelmar/grep_mesh/face_loops.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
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
      {"two packed lists, one of three numbers",
       [](double a, double b, double c, double d) {
         return obj({named(
             "m_pnt", list({packed(a, b), compact_number_lists(list({num(c), num(d), num(a)}))}))});
       },
       false},
      {"two packed pairs of integers",
       [](double a, double b, double c, double d) {
         const auto whole = [](double x) { return integer(static_cast<std::int64_t>(x)); };
         return obj({named("m_pnt", list({compact_number_lists(list({whole(a), whole(b)})),
                                          compact_number_lists(list({whole(c), whole(d)}))}))});
       },
       true},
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

// Two faces of one plane bounded by the same `n` edges, face A on side 0
// (forwards round the polygon), face B on side 1 (backwards) with other
// parameters; `alter` changes edge i's fields.
struct SharedEdges {
  DecodedRecord record;
  std::uint32_t face_a = 0, face_b = 0;
  std::uint64_t loop_a = 0, loop_b = 0;
};

SharedEdges two_faces_sharing_edges(std::size_t n, std::size_t interior,
                                    const std::function<void(std::size_t, FieldList&)>& alter) {
  const GraphicsSchema s = graphics_schema();
  RecordBuilder b;
  b.add(s.plain, {});
  SharedEdges out;
  const auto face_a = b.reserve(), face_b = b.reserve(), other = b.reserve();
  out.loop_a = b.reserve();
  out.loop_b = b.reserve();
  std::vector<std::uint64_t> edges;
  for (std::size_t i = 0; i < n; ++i) edges.push_back(b.reserve());
  const auto corner = [n](std::size_t i) {
    const double t = 2 * 3.141592653589793 * static_cast<double>(i % n) / static_cast<double>(n);
    return ParamPoint{5 * std::cos(t), 3 * std::sin(t)};
  };
  const auto item = [](ParamPoint p) {
    return list({num(p[0]), num(p[1]), num(2 * p[0] + 1), num(-p[1] + 7)});
  };
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPoint a = corner(i), c = corner(i + 1);
    std::vector<ArchiveValue> inside;
    for (std::size_t k = 1; k <= interior; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(interior + 1);
      inside.push_back(item({a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t}));
    }
    FieldList fields{
        named("m_pFace", list({RecordBuilder::ref(face_a), RecordBuilder::ref(face_b)})),
        named("m_next", list({RecordBuilder::ref(edges[(i + 1) % n]),
                              RecordBuilder::ref(edges[(i + n - 1) % n])})),
        named("m_firstAndLastEdgePnts", list({item(a), item(c)})),
        named("m_interiorEdgePnts", list(std::move(inside)))};
    alter(i, fields);
    b.set(edges[i], s.edge, std::move(fields));
  }
  b.set(out.loop_a, s.loop, {named("m_next", RecordBuilder::ref(edges[0]))});
  b.set(out.loop_b, s.loop, {named("m_next", RecordBuilder::ref(edges[0]))});
  for (const auto face : {face_a, face_b, other}) b.set(face, s.face, {});
  out.record = b.finish();
  out.face_a = RecordBuilder::index_of(face_a);
  out.face_b = RecordBuilder::index_of(face_b);
  return out;
}

TEST(EdgeReadings, EachFaceTracesAsIfItReadEveryEdgeItself) {
  const auto other_face = [](std::size_t) { return RecordBuilder::ref(3); };
  struct Case {
    const char* name;
    std::size_t edges, interior;
    std::function<void(std::size_t, FieldList&)> alter;
    bool a_traces, b_traces;
  };
  const std::vector<Case> cases{
      {"every edge on both faces", 4, 0, [](std::size_t, FieldList&) {}, true, true},
      {"interior points on both sides", 6, 3, [](std::size_t, FieldList&) {}, true, true},
      {"a next of side 0 alone", 5, 1,
       [](std::size_t i, FieldList& f) {
         if (i == 2) f[1].value = list({f[1].value.get_if<av::List>()->items[0]});
       },
       true, false},
      {"a single next, which leads on side 0 only", 5, 0,
       [](std::size_t i, FieldList& f) {
         if (i == 0) f[1].value = ArchiveValue(f[1].value.get_if<av::List>()->items[0]);
       },
       true, false},
      {"a next that is no reference ends the loop", 5, 0,
       [](std::size_t i, FieldList& f) {
         if (i == 3) f[1].value.get_if<av::List>()->items[1] = integer(4);
       },
       true, true},
      {"face B named third", 4, 0,
       [&](std::size_t i, FieldList& f) {
         if (i == 1)
           f[0].value = list({f[0].value.get_if<av::List>()->items[0], other_face(i),
                              f[0].value.get_if<av::List>()->items[1]});
       },
       true, false},
      {"a single face reference", 4, 0,
       [](std::size_t i, FieldList& f) {
         if (i == 1) f[0].value = ArchiveValue(f[0].value.get_if<av::List>()->items[0]);
       },
       true, false},
      {"an edge without its end points", 4, 0,
       [](std::size_t i, FieldList& f) {
         if (i == 2) f[2].value = list({});
       },
       false, false},
      {"side 1 not finite", 4, 0,
       [](std::size_t i, FieldList& f) {
         if (i == 1)
           f[2].value.get_if<av::List>()->items[0].get_if<av::List>()->items[2] =
               num(std::numeric_limits<double>::quiet_NaN());
       },
       true, false},
      {"more edges than are kept", 2 * EdgeReadings::kEdges + 3, 0, [](std::size_t, FieldList&) {},
       true, true},
      {"an edge of more points than are kept", 4, EdgeReadings::kItems + 5,
       [](std::size_t, FieldList&) {}, true, true},
  };
  const BrepSurface plane = surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Traced {
    bool ok;
    std::string error;
    std::vector<FaceLoop> loops;
    std::uint64_t budget;
  };
  for (const Case& c : cases) {
    const SharedEdges shared = two_faces_sharing_edges(c.edges, c.interior, c.alter);
    const auto trace = [&](bool a, EdgeReadings* readings) {
      BrepEdgeList edge_list;
      std::uint64_t budget = kGraphicsWorkPerRecord;
      FaceLoops out;
      FaceLoopRoom room;
      const auto done = collect_face_loops_into(shared.record, a ? shared.loop_a : shared.loop_b,
                                                a ? shared.face_a : shared.face_b, plane, 0,
                                                edge_list, budget, nullptr, out, room, readings);
      return Traced{done.has_value(), done ? "" : done.error(), out.loops, budget};
    };
    const Traced alone_a = trace(true, nullptr), alone_b = trace(false, nullptr);
    ASSERT_EQ(alone_a.ok, c.a_traces) << c.name << ": " << alone_a.error;
    ASSERT_EQ(alone_b.ok, c.b_traces) << c.name << ": " << alone_b.error;
    if (alone_a.ok) {
      EXPECT_EQ(alone_a.loops.size(), 1u) << c.name;
    }
    for (const std::vector<bool>& order :
         {std::vector<bool>{true, false}, {false, true}, {true, false, true, false}}) {
      EdgeReadings readings;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const Traced with = trace(order[k], &readings);
        const Traced& alone = order[k] ? alone_a : alone_b;
        const std::string at = std::string(c.name) + ", face " + (order[k] ? "A" : "B") +
                               " traced " + std::to_string(k + 1) + ". of " +
                               std::to_string(order.size());
        EXPECT_EQ(with.ok, alone.ok) << at;
        EXPECT_EQ(with.error, alone.error) << at;
        EXPECT_EQ(with.loops, alone.loops) << at;
        EXPECT_EQ(with.budget, alone.budget) << at;
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
