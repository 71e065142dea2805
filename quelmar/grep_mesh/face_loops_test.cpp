// Reading an edge's points: each stored end point gives its four numbers
// ((u, v) on either side) whatever shape the decoder stored them in, and an
// end point of any other count of numbers is not one. Tracing the faces of
// one node with the edges its faces read before: each face gets the loops,
// or the refusal, it gets reading every edge itself.

#include "quelmar/grep_mesh/face_loops.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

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
// parameters; `alter` changes edge i's fields. Each edge's end lies
// `end_gap` past the corner in u, where the next edge starts.
struct SharedEdges {
  DecodedRecord record;
  std::uint32_t face_a = 0, face_b = 0;
  std::uint64_t loop_a = 0, loop_b = 0;
};

SharedEdges two_faces_sharing_edges(std::size_t n, std::size_t interior,
                                    const std::function<void(std::size_t, FieldList&)>& alter,
                                    double end_gap = 0) {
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
    const ParamPoint end{c[0] + end_gap, c[1]};
    std::vector<ArchiveValue> inside;
    for (std::size_t k = 1; k <= interior; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(interior + 1);
      inside.push_back(item({a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t}));
    }
    FieldList fields{
        named("m_pFace", list({RecordBuilder::ref(face_a), RecordBuilder::ref(face_b)})),
        named("m_next", list({RecordBuilder::ref(edges[(i + 1) % n]),
                              RecordBuilder::ref(edges[(i + n - 1) % n])})),
        named("m_firstAndLastEdgePnts", list({item(a), item(end)})),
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
  struct Traced {
    bool ok;
    std::string error;
    std::vector<FaceLoop> loops;
    std::uint64_t budget;
  };
  // The loops' surface points, handed on for a plane's face to draw, are
  // those lifting the loops' points gives, to the bit, on a plane whose
  // lifting moves and scales every point too.
  const BrepSurface planes[] = {
      surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      surface::Plane{{10.25, -3.5, 0.125}, {0.6, 0.8, 0}, {0, 0, 2.5}},
  };
  for (const BrepSurface& plane : planes)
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
        if (done) {
          std::vector<Vec3> lifted;
          for (const FaceLoop& loop : out.loops) surface_points(plane, loop, lifted);
          EXPECT_EQ(out.surface_points.size(), lifted.size()) << c.name;
          EXPECT_EQ(std::memcmp(out.surface_points.data(), lifted.data(),
                                std::min(lifted.size(), out.surface_points.size()) * sizeof(Vec3)),
                    0)
              << c.name;
        }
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

// Edges are joined head to tail whichever way each was stored: every
// choice of edges stored from their end gives the polygon's corners, each
// once, in the loop's order from the first edge's end nearer the second,
// whether the edges meet at the very same points or only within the join
// tolerance (each corner then the end of the edge before it). On a curved
// surface an edge's end of the very parameters of an end of the edge before
// takes that end's surface point: a wrong one would join or drop the wrong
// corners.
TEST(FaceLoops, EdgesStoredEitherWayJoinIntoThePolygon) {
  const BrepSurface surfaces[] = {
      surface::Plane{{1, -2, 0.5}, {0.6, 0.8, 0}, {0, 0, 2}},
      surface::Cylinder{{1, -2, 0.5}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, 3},
  };
  for (const BrepSurface& face_surface : surfaces)
    for (const double gap : {0.0, 1e-11, -1e-11})
      for (const std::size_t n : {std::size_t{3}, std::size_t{4}, std::size_t{6}})
        // Straight edges, and edges of points between their ends, which
        // are joined apart from them and turned with them.
        for (const std::size_t interior : {std::size_t{0}, std::size_t{2}})
          for (std::uint32_t backwards = 0; backwards < (1u << n); ++backwards) {
            const SharedEdges shared = two_faces_sharing_edges(
                n, interior,
                [&](std::size_t i, FieldList& f) {
                  if ((backwards >> i & 1) == 0) return;
                  auto& ends = f[2].value.get_if<av::List>()->items;
                  std::swap(ends[0], ends[1]);
                  auto& inside = f[3].value.get_if<av::List>()->items;
                  std::reverse(inside.begin(), inside.end());
                },
                gap);
            BrepEdgeList edge_list;
            std::uint64_t budget = kGraphicsWorkPerRecord;
            FaceLoops out;
            FaceLoopRoom room;
            const auto done =
                collect_face_loops_into(shared.record, shared.loop_a, shared.face_a, face_surface,
                                        0, edge_list, budget, nullptr, out, room);
            const std::string name =
                std::string(std::holds_alternative<surface::Plane>(face_surface) ? "plane, "
                                                                                 : "cylinder, ") +
                std::to_string(n) + " edges of " + std::to_string(interior) +
                " interior points, backwards " + std::to_string(backwards) + ", gap " +
                std::to_string(gap);
            ASSERT_TRUE(done) << name << ": " << done.error();
            ASSERT_EQ(out.loops.size(), 1u) << name;
            const FaceLoop& loop = out.loops[0];
            // The corners of the helper's polygon, and where the loop begins.
            const auto corner = [n](std::size_t i) {
              const double t =
                  2 * 3.141592653589793 * static_cast<double>(i % n) / static_cast<double>(n);
              return ParamPoint{5 * std::cos(t), 3 * std::sin(t)};
            };
            // The first edge runs from corner 0 to corner 1, and the second
            // leaves from corner 1: the loop begins at corner 0 either way,
            // each corner after it the end of the edge before, and each
            // edge's interior points follow its start in their order.
            std::vector<ParamPoint> expected;
            for (std::size_t i = 0; i < n; ++i) {
              expected.push_back(i == 0 ? corner(0) : ParamPoint{corner(i)[0] + gap, corner(i)[1]});
              const ParamPoint a = corner(i), c = corner(i + 1);
              for (std::size_t k = 1; k <= interior; ++k) {
                const double t = static_cast<double>(k) / static_cast<double>(interior + 1);
                expected.push_back({a[0] + (c[0] - a[0]) * t, a[1] + (c[1] - a[1]) * t});
              }
            }
            ASSERT_EQ(loop.size(), expected.size()) << name;
            for (std::size_t i = 0; i < expected.size(); ++i)
              EXPECT_EQ(loop[i], expected[i]) << name << ", point " << i;
          }
}

// The loop a face's edges join into, worked out the plain way, with the
// distances' roots: the first edge turned when its start lies nearer the
// second edge than its end does, every later edge when its front lies
// farther from the end of the one before than its back does, each point
// kept when farther than the join tolerance from the point kept before,
// and the points within it of the loop's first dropped from its end.
// Edges as stored, their points (u, v) on side 0 lifted onto `surface`.
std::vector<ParamPoint> joined_plainly(const std::vector<FaceEdge>& edges,
                                       const BrepSurface& surface) {
  constexpr double kTolerance = 1e-9;
  std::vector<std::vector<ParamPoint>> runs;
  for (const FaceEdge& e : edges) {
    std::vector<ParamPoint> run{e.start};
    run.insert(run.end(), e.interior.begin(), e.interior.end());
    run.push_back(e.end);
    runs.push_back(run);
  }
  const auto at = [&](const ParamPoint& p) { return eval_surface_point(surface, p[0], p[1]); };
  const auto apart = [&](const ParamPoint& a, const ParamPoint& b) {
    return vec::distance(at(a), at(b)) > kTolerance;
  };
  if (runs.size() >= 2) {
    const auto nearer = [&](const ParamPoint& p) {
      return std::min(vec::distance(at(p), at(runs[1].front())),
                      vec::distance(at(p), at(runs[1].back())));
    };
    if (nearer(runs[0].back()) > nearer(runs[0].front()))
      std::reverse(runs[0].begin(), runs[0].end());
  }
  std::vector<ParamPoint> out{runs[0].front()};
  const auto join = [&](const std::vector<ParamPoint>& run) {
    for (std::size_t k = 1; k < run.size(); ++k)
      if (apart(run[k], out.back())) out.push_back(run[k]);
  };
  join(runs[0]);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const Vec3 e = at(runs[i - 1].back());
    if (vec::distance(at(runs[i].front()), e) > vec::distance(at(runs[i].back()), e))
      std::reverse(runs[i].begin(), runs[i].end());
    join(runs[i]);
  }
  while (out.size() > 1 && !apart(out.back(), out.front())) out.pop_back();
  return out;
}

// Every bit of each number, so that 0 and -0 and NaNs of other bits differ.
template <std::size_t N>
std::vector<std::uint64_t> bits_of(const std::vector<std::array<double, N>>& points) {
  std::vector<std::uint64_t> out;
  for (const std::array<double, N>& p : points)
    for (const double x : p) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

// A loop's edges are joined, turned and thinned by the squared distances
// their order leaves to take, to the bit of what the plain join with every
// distance and root gives: a distance taken once for two tests must be the
// one each test meant, and a point is joined by its distance from the point
// kept last, not from the end of the edge before where that end was
// dropped. Loops of one and two edges, degenerate and repeated points,
// zeros of both signs, edges meeting only within the tolerance, points
// whose surface points overflow, ties between an edge's two ends, and
// non-finite points, which are refused.
TEST(FaceLoops, EdgesJoinToTheBitAsThePlainJoinOfEveryDistance) {
  const GraphicsSchema s = graphics_schema();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Within the join tolerance of 1 and of each other, yet the second not
  // of 1: where the first is dropped, the second is kept by its distance
  // from 1, never from the point dropped.
  const double near1 = 1 + 0.8e-9, near2 = 1 + 1.7e-9;
  const auto forward = [](const std::vector<ParamPoint>& corners) {
    return polygon_edges(corners);
  };
  // The edges of `corners`, those whose bit in `backwards` is set stored
  // from their end.
  const auto stored = [](const std::vector<ParamPoint>& corners, std::uint32_t backwards) {
    std::vector<FaceEdge> edges = polygon_edges(corners);
    for (std::size_t i = 0; i < edges.size(); ++i)
      if (backwards >> i & 1) {
        std::swap(edges[i].start, edges[i].end);
        std::reverse(edges[i].interior.begin(), edges[i].interior.end());
      }
    return edges;
  };
  struct Case {
    const char* name;
    std::vector<FaceEdge> edges;
    const char* refused = nullptr;  // the refusal, or none
  };
  const std::vector<ParamPoint> square{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  std::vector<Case> cases = {
      {"a triangle", forward({{0, 0}, {2, 0}, {1, 1}})},
      {"one edge round to its start", {{{0, 0}, {{3, 0}, {3, 2}}, {0, 0}}}},
      {"one straight edge", {{{0, 0}, {}, {1, 0}}}},
      {"two edges there and back", forward({{0, 0}, {5, 0}})},
      {"two edges, the first stored from its end", stored({{0, 0}, {5, 0}}, 1)},
      {"two curved edges, both from their ends",
       {{{5, 0}, {{2.5, 1}}, {0, 0}}, {{0, 0}, {{2.5, -1}}, {5, 0}}}},
      {"an edge of no length",
       {{{0, 0}, {}, {2, 0}}, {{2, 0}, {}, {2, 0}}, {{2, 0}, {}, {2, 2}}, {{2, 2}, {}, {0, 0}}}},
      {"an edge of no length stored first",
       {{{0, 0}, {}, {0, 0}}, {{0, 0}, {}, {2, 0}}, {{2, 2}, {}, {2, 0}}, {{2, 2}, {}, {0, 0}}}},
      {"an interior point on the edge's start",
       {{{0, 0}, {{0, 0}, {1, -1}}, {2, 0}}, {{2, 0}, {}, {1, 2}}, {{1, 2}, {}, {0, 0}}}},
      {"an end dropped, then an edge stored from its end",
       {{{0, 0}, {}, {1, 0}},
        {{1, 0}, {}, {near1, 0}},
        {{near2, 0}, {}, {near1, 0}},
        {{near2, 0}, {}, {1, 5}},
        {{1, 5}, {}, {0, 0}}}},
      {"an end dropped, then an edge stored along",
       {{{0, 0}, {}, {1, 0}},
        {{1, 0}, {}, {near1, 0}},
        {{near1, 0}, {}, {near2, 0}},
        {{near2, 0}, {}, {1, 5}},
        {{1, 5}, {}, {0, 0}}}},
      {"a curved edge from its end, then a straight one from its end",
       {{{0, 0}, {}, {3, 0}},
        {{3, 3}, {{3.5, 1.5}}, {3, 0}},
        {{0, 3}, {}, {3, 3}},
        {{0, 3}, {}, {0, 0}}}},
      {"zeros of both signs where edges meet",
       {{{-0.0, 0}, {}, {2, 0}}, {{2, 0}, {}, {0, 2}}, {{0, 2}, {}, {0.0, -0.0}}}},
      {"zeros of both signs, edges from their ends",
       {{{2, 0}, {}, {0.0, -0.0}}, {{0, 2}, {}, {2, 0}}, {{-0.0, 0.0}, {}, {0, 2}}}},
      {"edges meeting within the tolerance",
       {{{0, 0}, {}, {4, 0}},
        {{4 + 1e-10, 3}, {}, {4, 1e-10}},
        {{4, 3}, {}, {0, 3 - 1e-10}},
        {{1e-10, 0}, {}, {0, 3}}}},
      {"a first edge whose ends lie as near the second",
       {{{-1, 0}, {}, {1, 0}}, {{0, 1}, {}, {0, -1}}, {{0, -1}, {}, {-1, 0}}}},
      {"a later edge whose ends lie as near the one before",
       {{{0, 0}, {}, {2, 0}}, {{2, 1}, {}, {2, -1}}, {{2, 1}, {}, {0, 0}}}},
      {"far from the origin, a part in 10^16 apart",
       {{{1e7, 1e7}, {}, {1e7 + 1, 1e7}},
        {{1e7 + 1, 1e7 + 1}, {}, {1e7 + 1 + 1e-9, 1e7}},
        {{1e7 + 1, 1e7 + 1}, {}, {1e7, 1e7}}}},
      {"surface points that overflow",
       {{{0, 0}, {}, {1e308, 0}}, {{1e308, 1e308}, {}, {1e308, 0}}, {{1e308, 1e308}, {}, {0, 0}}}},
      {"a NaN end point", forward({{0, 0}, {kNaN, 0}, {1, 1}}), kNonFiniteLoopText},
      {"an infinite interior point",
       {{{0, 0}, {{kInf, 1}}, {2, 0}}, {{2, 0}, {}, {0, 0}}},
       kNonFiniteLoopText},
  };
  for (std::uint32_t backwards = 0; backwards < 16; ++backwards)
    cases.push_back({"a rectangle", stored(square, backwards)});
  const BrepSurface surfaces[] = {
      surface::Plane{{1.5, -2, 0.25}, {0.6, 0.8, 0}, {0, 0, 2}},
      surface::Plane{{0, 0, 0}, {10, 0, 0}, {0, -1, 0}},
      surface::Cylinder{{1, -2, 0.5}, {0.6, 0.8, 0}, {-0.8, 0.6, 0}, {0, 0, 1}, 3},
  };
  for (const BrepSurface& surface : surfaces)
    for (const Case& c : cases) {
      RecordBuilder b;
      b.add(s.plain, {});
      const std::uint64_t face = add_face_of_edges(b, s, {c.edges});
      const DecodedRecord record = b.finish();
      BrepEdgeList edge_list;
      std::uint64_t budget = kGraphicsWorkPerRecord;
      FaceLoops out;
      FaceLoopRoom room;
      const auto done = collect_face_loops_into(record, face + 1, RecordBuilder::index_of(face),
                                                surface, 0, edge_list, budget, nullptr, out, room);
      const std::string name = std::string(c.name) + " on surface " +
                               std::to_string(&surface - surfaces) + ", " +
                               std::to_string(&c - cases.data());
      if (c.refused) {
        ASSERT_FALSE(done) << name;
        EXPECT_EQ(done.error(), c.refused) << name;
        continue;
      }
      ASSERT_TRUE(done) << name << ": " << done.error();
      const std::vector<ParamPoint> expected = joined_plainly(c.edges, surface);
      if (expected.size() < 3) {
        EXPECT_TRUE(out.loops.empty()) << name;
        EXPECT_TRUE(out.surface_points.empty()) << name;
        continue;
      }
      ASSERT_EQ(out.loops.size(), 1u) << name;
      EXPECT_EQ(bits_of(out.loops[0]), bits_of(expected)) << name;
      if (!surface_is_plane(surface)) continue;
      std::vector<Vec3> lifted;
      for (const ParamPoint& p : expected)
        lifted.push_back(eval_surface_point(surface, p[0], p[1]));
      EXPECT_EQ(bits_of(out.surface_points), bits_of(lifted)) << name;
    }
}

// The readings as a list scanned from its front, with the same room: what
// the table of waiting edges must give for any order of uses.
class ScannedReadings {
 public:
  struct Waiting {
    std::uint32_t index;
    EdgeReadings::Reading reading;
    std::vector<EdgeReadings::Item> items;
  };
  std::optional<Waiting> take(std::uint32_t index) {
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
      if (waiting_[i].index != index) continue;
      Waiting found = waiting_[i];
      waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
      return found;
    }
    return std::nullopt;
  }
  void keep(Waiting edge) {
    if (waiting_.empty()) items_used_ = 0;
    if (waiting_.size() == EdgeReadings::kEdges ||
        edge.items.size() > EdgeReadings::kItems - items_used_)
      return;
    items_used_ += edge.items.size();
    waiting_.push_back(std::move(edge));
  }

 private:
  std::vector<Waiting> waiting_;
  std::size_t items_used_ = 0;
};

TEST(EdgeReadings, TakesWhatAScanOfTheWaitingEdgesTakes) {
  // One use of an edge by a face: taken if a face before kept it, else read
  // (`points` of them) and kept.
  struct Use {
    std::uint32_t index;
    std::size_t points = 2;
  };
  const auto scrambled = [](std::size_t uses, std::uint32_t edges, std::uint32_t first,
                            std::uint32_t step) {
    std::mt19937 random(7);
    std::vector<Use> out;
    for (std::size_t k = 0; k < uses; ++k)
      out.push_back({first + step * static_cast<std::uint32_t>(random() % edges),
                     2 + static_cast<std::size_t>(random() % 4)});
    return out;
  };
  const auto box = [] {
    // A box's six faces, each round its four of the twelve edges.
    const std::vector<std::array<std::uint32_t, 4>> faces{
        {1, 2, 3, 4}, {9, 10, 11, 12}, {1, 6, 9, 5}, {2, 7, 10, 6}, {3, 8, 11, 7}, {4, 5, 12, 8}};
    std::vector<Use> out;
    for (const auto& face : faces)
      for (const std::uint32_t e : face) out.push_back({100 + e});
    return out;
  };
  const auto run = [](std::uint32_t first, std::uint32_t count, bool reversed, std::size_t points) {
    std::vector<Use> out;
    for (std::uint32_t k = 0; k < count; ++k)
      out.push_back({reversed ? first + count - 1 - k : first + k, points});
    return out;
  };
  const auto joined = [](std::initializer_list<std::vector<Use>> parts) {
    std::vector<Use> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Use> uses;
  };
  const std::vector<Case> cases{
      {"a loop, then the face on its other side the other way round",
       joined({run(40, 6, false, 3), run(40, 6, true, 3)})},
      {"the shared edges of a box", box()},
      {"an edge read once and one taken that no face kept", {{5}, {6}, {6}, {7}, {8}, {5}}},
      {"an edge used three times, twice in a row", {{9}, {9}, {9}, {10}, {9}, {10}}},
      {"more edges waiting than are kept", joined({run(1, 45, false, 2), run(1, 45, true, 2)})},
      {"more points waiting than are kept",
       joined({run(1, 8, false, 20), run(1, 8, false, 20), run(1, 3, false, 50)})},
      {"indices at both ends of their range",
       {{0}, {0xFFFFFFFF}, {0xFFFFFFFE}, {1}, {0xFFFFFFFF}, {0}, {1}, {0xFFFFFFFE}}},
      {"a large body's edges in a scrambled order", scrambled(3000, 48, 1000, 1)},
      {"edges whose indices step by a power of two", scrambled(3000, 40, 64, 64)},
  };
  for (const Case& c : cases) {
    EdgeReadings readings;
    ScannedReadings scanned;
    for (std::size_t k = 0; k < c.uses.size(); ++k) {
      const Use& use = c.uses[k];
      const std::string at = std::string(c.name) + ", use " + std::to_string(k);
      const EdgeReadings::Reading* taken = readings.take(use.index);
      const std::optional<ScannedReadings::Waiting> expected = scanned.take(use.index);
      ASSERT_EQ(taken != nullptr, expected.has_value()) << at;
      if (taken) {
        EXPECT_EQ(taken->face, expected->reading.face) << at;
        EXPECT_EQ(taken->next, expected->reading.next) << at;
        EXPECT_EQ(taken->next_kind, expected->reading.next_kind) << at;
        const std::span<const EdgeReadings::Item> points = readings.points_of(*taken);
        EXPECT_EQ(std::vector<EdgeReadings::Item>(points.begin(), points.end()), expected->items)
            << at;
        continue;
      }
      // Read: its faces, next edges and points tell the edge and the use.
      ScannedReadings::Waiting read{use.index, {}, {}};
      read.reading.face = {use.index, static_cast<std::uint32_t>(k)};
      read.reading.names_face = {true, true};
      read.reading.next_kind = {EdgeReadings::Next::Ref, EdgeReadings::Next::NotRef};
      read.reading.next = {use.index + 1, static_cast<std::uint32_t>(k)};
      readings.begin_keep();
      for (std::size_t p = 0; p < use.points; ++p) {
        const EdgeReadings::Item item{static_cast<double>(use.index), static_cast<double>(k),
                                      static_cast<double>(p), -1.0};
        readings.keep_item(item);
        read.items.push_back(item);
      }
      readings.end_keep(use.index, read.reading);
      scanned.keep(std::move(read));
    }
  }
}

// A walk that goes round for ever is refused (as its long limits refuse
// it) within a few times the edges and loops it passed, not after the tens
// of thousands of rounds those limits allow: a record whose faces all did
// took seconds within its budget.
TEST(FaceLoops, AWalkThatGoesRoundIsRefusedWithinAFewTimesItsSize) {
  const GraphicsSchema s = graphics_schema();
  struct Face {
    DecodedRecord record;
    std::uint64_t face = 0;
    std::vector<std::uint64_t> loops;               // positions, in chain order
    std::vector<std::vector<std::uint64_t>> edges;  // per loop, in loop order
  };
  // A face of `loops` loops, each a polygon of `sides` edges.
  const auto make = [&](std::size_t loops, std::size_t sides) {
    RecordBuilder b;
    b.add(s.plain, {});
    std::vector<std::vector<ParamPoint>> polygons;
    for (std::size_t l = 0; l < loops; ++l) {
      std::vector<ParamPoint> polygon;
      for (std::size_t i = 0; i < sides; ++i) {
        const double t =
            2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(sides);
        polygon.push_back({10.0 * static_cast<double>(l) + std::cos(t), std::sin(t)});
      }
      polygons.push_back(std::move(polygon));
    }
    Face out;
    out.face = add_planar_face(b, s, polygons);
    // add_planar_face places the loops after the face, then each loop's edges.
    for (std::size_t l = 0; l < loops; ++l) out.loops.push_back(out.face + 1 + l);
    std::uint64_t next = out.face + 1 + loops;
    for (std::size_t l = 0; l < loops; ++l) {
      out.edges.emplace_back();
      for (std::size_t i = 0; i < sides; ++i) out.edges.back().push_back(next++);
    }
    out.record = b.finish();
    return out;
  };
  const auto lead = [](Face& f, std::uint64_t edge, std::uint64_t to) {
    f.record.objects[edge].object.fields[1].value = RecordBuilder::ref(to);
  };
  const auto chain = [](Face& f, std::uint64_t loop, std::uint64_t to) {
    f.record.objects[loop].object.fields.push_back(named("m_nextLoop", RecordBuilder::ptr(to)));
    f.record.pointer_targets[loop].push_back(to);
  };
  struct Case {
    const char* name;
    std::size_t loops, sides;
    std::function<void(Face&)> alter;
    const char* refusal;  // none: traced
    // The edge steps a refused walk is charged: every one it took before it
    // was seen to go round. A trace refused still did that work, and a
    // budget handed back on success alone would give it to the record's
    // later faces. The watch marks the place the walk goes to after steps
    // 1, 3, 7, 15, 31 and so on, and refuses it where it meets the last
    // mark again.
    std::uint64_t refused_steps = 0;
  };
  const std::vector<Case> cases{
      {"a long loop and a long chain", 9, 40, [](Face&) {}, nullptr},
      // The first edge, the round of five twice and its first edge again:
      // the third edge is marked after seven steps and met a round later.
      {"the last edge leads back to the second", 2, 6,
       [&](Face& f) { lead(f, f.edges[0].back(), f.edges[0][1]); }, "edge cycle", 12},
      // The first two edges and the third twice: marked after the third
      // step, met after the fourth.
      {"an edge leads to itself", 1, 5, [&](Face& f) { lead(f, f.edges[0][2], f.edges[0][2]); },
       "edge cycle", 4},
      // The 32nd edge is marked after 31 steps and met a round of twenty
      // later.
      {"a long loop round its last half", 1, 40,
       [&](Face& f) { lead(f, f.edges[0].back(), f.edges[0][20]); }, "edge cycle", 51},
      // Loops are watched as edges are: each of the three traced twice, of
      // four edges.
      {"the last loop leads back to the first", 3, 4,
       [&](Face& f) { chain(f, f.loops.back(), f.loops.front()); }, "loop chain too long", 6 * 4},
      // The first four loops, then the last four times: marked after the
      // seventh loop, met after the eighth.
      {"the last loop leads to itself", 5, 4,
       [&](Face& f) { chain(f, f.loops.back(), f.loops.back()); }, "loop chain too long", 8 * 4},
  };
  const BrepSurface plane = surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    Face f = make(c.loops, c.sides);
    c.alter(f);
    BrepEdgeList edge_list;
    std::uint64_t budget = kGraphicsWorkPerRecord;
    const auto traced = collect_face_loops(f.record, f.face, RecordBuilder::index_of(f.face), plane,
                                           0, edge_list, budget);
    // Each edge step costs one and its two points.
    const std::uint64_t size = 3 * c.loops * c.sides;
    if (!c.refusal) {
      ASSERT_TRUE(traced) << c.name << ": " << traced.error();
      EXPECT_EQ(traced->loops.size(), c.loops) << c.name;
      EXPECT_EQ(kGraphicsWorkPerRecord - budget, size) << c.name;
      continue;
    }
    ASSERT_FALSE(traced) << c.name;
    EXPECT_EQ(traced.error(), c.refusal) << c.name;
    EXPECT_LE(kGraphicsWorkPerRecord - budget, 4 * size) << c.name;
    EXPECT_EQ(kGraphicsWorkPerRecord - budget, 3 * c.refused_steps) << c.name;
  }
}

// A thread traces face after face into the loops and the room the faces
// before it left: each face gets the loops, the refusal and the surface
// points it gets traced into loops of its own, whatever the faces before it
// held (more loops, fewer, refused ones, loops not kept).
TEST(FaceLoops, FacesTracedIntoTheLoopsOfTheFacesBeforeTraceAsAlone) {
  const GraphicsSchema s = graphics_schema();
  RecordBuilder b;
  b.add(s.plain, {});
  const std::vector<ParamPoint> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<ParamPoint> hole{{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  const std::vector<ParamPoint> island{{6, 0}, {7, 0}, {7, 1}};
  // Two edges there and back: a loop of two points, which is not kept.
  const std::vector<ParamPoint> sliver{{9, 9}, {10, 9}};
  const auto without_ends = [](std::size_t loop, std::size_t edge, FieldList& fields) {
    if (loop == 1 && edge == 2) fields[2].value = list({});
  };
  std::vector<std::uint64_t> faces{
      add_planar_face(b, s, {square, hole, island}),
      add_planar_face(b, s, {island}),
      add_face_of_edges(b, s, {polygon_edges(square), polygon_edges(hole)}, kUnitPlane,
                        without_ends),
      add_planar_face(b, s, {sliver, square}),
      add_planar_face(b, s, {sliver}),
  };
  const DecodedRecord record = b.finish();
  const BrepSurface plane = surface::Plane{{1.5, -2, 0.25}, {0.6, 0.8, 0}, {0, 0, 2}};
  struct Traced {
    std::string error;  // empty: traced
    FaceLoops loops;
    std::uint64_t budget;
  };
  const auto trace = [&](std::uint64_t face, FaceLoops& out, FaceLoopRoom& room) {
    BrepEdgeList edge_list;
    std::uint64_t budget = kGraphicsWorkPerRecord;
    // add_planar_face places the face's loops right after it.
    const auto done = collect_face_loops_into(record, face + 1, RecordBuilder::index_of(face),
                                              plane, 0, edge_list, budget, nullptr, out, room);
    return Traced{done ? "" : done.error(), out, budget};
  };
  FaceLoops shared;
  FaceLoopRoom room;
  for (const std::size_t k : {0, 1, 2, 3, 4, 0, 3, 2, 1, 4, 2, 0}) {
    FaceLoops own;
    FaceLoopRoom own_room;
    const Traced alone = trace(faces[k], own, own_room);
    const Traced after = trace(faces[k], shared, room);
    const std::string at = "face " + std::to_string(k);
    EXPECT_EQ(after.error, alone.error) << at;
    EXPECT_EQ(after.loops.loops, alone.loops.loops) << at;
    EXPECT_EQ(after.loops.loop_objects, alone.loops.loop_objects) << at;
    EXPECT_EQ(after.loops.surface_points, alone.loops.surface_points) << at;
    EXPECT_EQ(after.budget, alone.budget) << at;
  }
  // What each face gives alone, so that the faces above differ as meant.
  FaceLoops out;
  FaceLoopRoom fresh;
  EXPECT_EQ(trace(faces[0], out, fresh).loops.loops.size(), 3u);
  EXPECT_TRUE(out.surface_points.empty());
  EXPECT_EQ(trace(faces[1], out, fresh).loops.surface_points.size(), 3u);
  const Traced refused = trace(faces[2], out, fresh);
  EXPECT_EQ(refused.error, "edge without endpoints");
  EXPECT_EQ(refused.loops.loops.size(), 1u);
  EXPECT_EQ(trace(faces[3], out, fresh).loops.loops, std::vector<FaceLoop>{square});
  // The loop not kept first hands the square's surface points on.
  EXPECT_EQ(trace(faces[3], out, fresh).loops.surface_points.size(), 4u);
  EXPECT_TRUE(trace(faces[4], out, fresh).loops.loops.empty());
}

// A loop is traced into the thread's room for its points, runs and kept
// points, which grows while the loop is read once it outgrows what the
// loops before it left: every loop, whether it starts from no room at all,
// outgrows the room in its middle or fits, gives its corners and their
// surface points in order.
TEST(FaceLoops, LoopsThatOutgrowTheThreadsRoomTraceTheirCorners) {
  const GraphicsSchema s = graphics_schema();
  const BrepSurface plane = surface::Plane{{1.5, -2, 0.25}, {0.6, 0.8, 0}, {0, 0, 2}};
  // Corners on a circle, in order: every corner a point of the polygon.
  const auto corners_of = [](std::size_t n) {
    std::vector<ParamPoint> corners;
    for (std::size_t i = 0; i < n; ++i) {
      const double angle = 2 * std::acos(-1.0) * static_cast<double>(i) / static_cast<double>(n);
      corners.push_back({10 * std::cos(angle), 10 * std::sin(angle)});
    }
    return corners;
  };
  struct Case {
    const char* name;
    std::size_t corners;
    bool from_no_room;  // the thread's room given back before the loop
  };
  const Case cases[] = {
      {"a triangle from no room", 3, true},
      {"a loop past the first room, from none", 17, true},
      {"a loop past twice the first room, from none", 40, true},
      {"a loop of many times the first room, from none", 300, true},
      {"a small loop in the room a large one left", 5, false},
      {"a loop past the room the loops before left", 700, false},
  };
  for (const Case& c : cases) {
    RecordBuilder b;
    b.add(s.plain, {});
    const std::vector<ParamPoint> corners = corners_of(c.corners);
    const std::uint64_t face = add_planar_face(b, s, {corners});
    const DecodedRecord record = b.finish();
    if (c.from_no_room) release_thread_loop_buffers(0);
    BrepEdgeList edge_list;
    std::uint64_t budget = kGraphicsWorkPerRecord;
    FaceLoops out;
    FaceLoopRoom room;
    const auto done = collect_face_loops_into(record, face + 1, RecordBuilder::index_of(face),
                                              plane, 0, edge_list, budget, nullptr, out, room);
    ASSERT_TRUE(done) << c.name << ": " << done.error();
    ASSERT_EQ(out.loops.size(), 1u) << c.name;
    EXPECT_EQ(out.loops[0], corners) << c.name;
    std::vector<Vec3> lifted;
    for (const ParamPoint& p : corners) lifted.push_back(eval_surface_point(plane, p[0], p[1]));
    EXPECT_EQ(out.surface_points, lifted) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
