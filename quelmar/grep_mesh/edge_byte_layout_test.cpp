// Reading a solid's edges, and its loops, from their bytes: the loops traced
// so are those, and the refusals are those, that reading the same edges and
// loops as values gives; a table whose edge or loop class is shaped
// otherwise gets no layout of it, and its edges or loops are read as values.

#include "quelmar/grep_mesh/edge_byte_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/loop_byte_layout.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::uint32_t kRefPair = type_word(14, 3, 1);

// The edge class as files store it: graphics information first, two faces,
// next and previous edges, interior points, end points, flags.
struct EdgeTable {
  TableBuilder b;
  // A solid's edges are of `solid_edge`, derived from the edge class;
  // `wider` adds a field to it.
  std::uint16_t point = 0, node = 0, edge = 0, solid_edge = 0, wider = 0, loop = 0, holder = 0;

  FieldDef uv() const {
    return field("uv", type_word(13, 0, 1), 2, {}, field("pair", type_word(7, 0, 1), 2));
  }
  std::vector<FieldDef> edge_fields() const {
    std::vector<FieldDef> out;
    out.push_back(field("m_pFace", kRefPair, 2));
    out.push_back(field("m_next", kRefPair, 2));
    out.push_back(field("m_prev", kRefPair, 2));
    out.push_back(field("m_interiorEdgePnts", type_word(14, 0, 5), {}, point));
    out.push_back(field("m_firstAndLastEdgePnts", type_word(14, 0, 1), 2, point));
    out.push_back(field("m_flags", type_word(2)));
    return out;
  }
  using ShapePoint = void (*)(std::vector<FieldDef>& point);
  using ShapeEdge = void (*)(const EdgeTable& t, std::vector<FieldDef>& edge);
  using ShapeLoop = void (*)(std::vector<FieldDef>& loop);
  // The loop after the edges: derived from the loop class, adding nothing.
  std::uint16_t solid_loop = 0;
  explicit EdgeTable(ShapePoint shape_point = nullptr, ShapeEdge shape_edge = nullptr,
                     ShapeLoop shape_loop = nullptr) {
    const std::uint16_t id = b.add("ElementId", {field("m_id", type_word(4))});
    const std::uint16_t info = b.add(
        "GInfo", {field("m_tag", type_word(4)), field("m_controlCommand", type_word(4)),
                  field("m_categoryId", type_word(14), {}, id), field("m_flags", type_word(5))});
    node = b.add("GNode", {field("m_GInfo", type_word(14), {}, info)});
    std::vector<FieldDef> point_fields;
    point_fields.push_back(uv());
    if (shape_point) shape_point(point_fields);
    point = b.add("EdgePnt", std::move(point_fields));
    std::vector<FieldDef> fields = edge_fields();
    if (shape_edge) shape_edge(*this, fields);
    const std::uint16_t base = b.add("GEdgeBase", {}, node);
    edge = b.add("GEdge", std::move(fields), base);
    solid_edge = b.add("Edge", {}, edge);
    wider = b.add("WiderEdge", {field("m_w", type_word(4))}, edge);
    std::vector<FieldDef> loop_fields;
    loop_fields.push_back(field("m_pFace", type_word(14, 3)));
    loop_fields.push_back(field("m_next", type_word(14, 3)));
    if (shape_loop) shape_loop(loop_fields);
    loop = b.add("GEdgeLoop", std::move(loop_fields), node);
    solid_loop = b.add("EdgeLoop", {}, loop);
    holder =
        b.add("Holder", {field("m_loop", type_word(0, 1)), field("m_edges", type_word(0, 1, 5))});
  }
};

struct Point {
  double n[4];
};
struct EdgeSpec {
  std::uint32_t faces[2];
  std::uint32_t next[2];
  std::vector<Point> interior;
  Point start, end;
};

void put_double(Bytes& b, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  put(b, bits, 8);
}
void put_point(Bytes& b, const Point& p) {
  for (const double d : p.n) put_double(b, d);
}
void put_info(Bytes& b) {
  put(b, 0, 4);
  put(b, 0, 4);
  put(b, 7, 4);
  put(b, 0, 4);
}

// One edge as the edge class stores it: its graphics information, faces,
// next edges, two unset words, its interior points, ends and a flag.
void put_edge(Bytes& b, const EdgeSpec& e) {
  put_info(b);
  put(b, e.faces[0], 4);
  put(b, e.faces[1], 4);
  put(b, e.next[0], 4);
  put(b, e.next[1], 4);
  put(b, 0, 4);
  put(b, 0, 4);
  put(b, e.interior.size(), 4);
  for (const Point& p : e.interior) put_point(b, p);
  put_point(b, e.start);
  put_point(b, e.end);
  put(b, 0, 1);
}

// A holder (index 2) owning a loop (3) and the edges (4, 5, ...), the
// loop's first edge the first of them, and with `second_loop` another loop
// of the same face after them, which only a damaged edge leads to. The
// edges name the holder and the loop as their faces, the loops the holder:
// a weak reference leads to an object of the record.
Bytes loop_record(const EdgeTable& t, const std::vector<EdgeSpec>& edges,
                  bool second_loop = false) {
  const auto put_loop = [&](Bytes& b) {
    put_info(b);
    put(b, 2, 4);
    put(b, 4, 4);
  };
  Bytes b;
  put(b, t.holder, 2);
  put(b, 3, 4);
  put(b, t.loop, 2);
  put(b, edges.size() + (second_loop ? 1 : 0), 4);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    put(b, 4 + i, 4);
    put(b, t.solid_edge, 2);
  }
  if (second_loop) {
    put(b, 4 + edges.size(), 4);
    put(b, t.loop, 2);
  }
  put_loop(b);
  for (const EdgeSpec& e : edges) put_edge(b, e);
  if (second_loop) put_loop(b);
  return b;
}

struct Traced {
  std::vector<FaceLoop> loops;
  std::string error;
  std::uint64_t budget_left = 0;
  friend bool operator==(const Traced&, const Traced&) = default;
};

Traced trace(const DecodedRecord& record, std::uint32_t face, const EdgeBytes& edges,
             EdgeReadings* readings,
             const BrepSurface& plane = surface::Plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) {
  Traced out;
  out.budget_left = kGraphicsWorkPerRecord;
  BrepEdgeList edge_list;
  FaceLoops loops;
  FaceLoopRoom room;
  const auto traced = collect_face_loops_into(record, 1, face, plane, 0, edge_list, out.budget_left,
                                              nullptr, loops, room, readings, edges);
  if (!traced) out.error = traced.error();
  out.loops = loops.loops;
  return out;
}

Point at(double u, double v) { return {{u, v, -u, -v}}; }

// The loop of `edges` on face `face`, traced from the edges' values (a whole
// decode) and from their bytes (the graphics pass's decode, which keeps
// none of them), with and without the readings a node's faces share;
// `refusal`, where given, is the values' refusal.
void expect_same_as_values(const std::vector<EdgeSpec>& edges, std::uint32_t face, const char* name,
                           bool second_loop = false, const char* refusal = nullptr) {
  const EdgeTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const auto layout = edge_byte_layout(*table);
  ASSERT_NE(layout, nullptr);
  const Bytes body = loop_record(t, edges, second_loop);
  const RecordSpan span{0, 0, body.size(), 0};
  const OverrideLengths none;
  const auto fields = graphics_reader_fields(table);
  for (const NumberLists lists : {NumberLists::Items, NumberLists::Packed}) {
    const ArenaDecodedRecord whole(*table, none, body, span, LongByteLists::Kept, lists);
    const ArenaDecodedRecord some(*table, none, body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get());
    ASSERT_TRUE(whole.record().complete()) << name;
    ASSERT_TRUE(some.record().complete()) << name;
    ASSERT_EQ(some.record().spans, whole.record().spans) << name;
    // The pass keeps nothing of an edge.
    for (std::size_t i = 2; i < some.record().objects.size(); ++i)
      if (some.record().objects[i].object.tag == t.solid_edge) {
        EXPECT_TRUE(some.record().objects[i].object.fields.empty()) << name;
      }
    const RecordBytes bytes{table.get(), body};
    const Traced from_values = trace(whole.record(), face, {}, nullptr);
    if (refusal) {
      EXPECT_EQ(from_values.error, refusal) << name;
    }
    EXPECT_EQ(trace(some.record(), face, {&bytes, layout.get()}, nullptr), from_values) << name;
    EdgeReadings values_kept, bytes_kept;
    EXPECT_EQ(trace(some.record(), face, {&bytes, layout.get()}, &bytes_kept),
              trace(whole.record(), face, {}, &values_kept))
        << name;
    // Read again whole where there is no layout: the same again.
    EXPECT_EQ(trace(some.record(), face, {&bytes, nullptr}, nullptr), from_values) << name;
  }
}

TEST(EdgeBytes, TraceTheLoopsAndRefusalsTheirValuesGive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<EdgeSpec> edges;
    std::uint32_t face;
    bool second_loop = false;
    const char* refusal = nullptr;
  };
  const std::vector<Case> cases{
      {"a triangle without interior points",
       {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)},
        {{2, 3}, {6, 0}, {}, at(1, 0), at(0, 1)},
        {{2, 3}, {4, 0}, {}, at(0, 1), at(0, 0)}},
       2},
      {"edges with several interior points, one stored backwards",
       {{{2, 3}, {5, 0}, {at(0.5, 0), at(0.7, 0)}, at(0, 0), at(1, 0)},
        {{2, 3}, {6, 0}, {at(0.5, 0.5)}, at(1, 0), at(0, 1)},
        {{2, 3}, {4, 0}, {at(0, 0.5), at(0, 0.25), at(0, 0.1)}, at(0, 0), at(0, 1)}},
       2},
      {"the face on side 1, the next edges there",
       {{{3, 2}, {0, 5}, {at(0.5, 0)}, at(0, 0), at(1, 0)},
        {{3, 2}, {0, 6}, {}, at(1, 0), at(0, 1)},
        {{3, 2}, {0, 4}, {}, at(0, 1), at(0, 0)}},
       2},
      {"an edge on another face",
       {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)}, {{3, 3}, {4, 0}, {}, at(1, 0), at(0, 1)}},
       2},
      {"a chain ended by a null next edge",
       {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)},
        {{2, 3}, {0, 0}, {}, at(1, 0), at(0, 1)},
        {{2, 3}, {4, 0}, {}, at(0, 1), at(0, 0)}},
       2},
      {"a next edge nobody wrote", {{{2, 3}, {0xFFFFFFFF, 0}, {}, at(0, 0), at(1, 0)}}, 2},
      // A damaged next edge leading to another loop of the face (a real
      // record's, one bit of a reference flipped): the loop names the face,
      // though the pass decodes loops without it, and has no end points.
      {"a next edge that is a loop of the face",
       {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)}, {{2, 3}, {6, 0}, {}, at(1, 0), at(0, 1)}},
       2,
       true,
       "edge without endpoints"},
      {"a point not a number",
       {{{2, 3}, {5, 0}, {at(nan, 0)}, at(0, 0), at(1, 0)},
        {{2, 3}, {4, 0}, {}, at(1, 0), at(0, 0)}},
       2,
       false,
       "non-finite loop point"},
      // Each coordinate of each kind of point is tested: a test of the
      // first alone, or of the interior points alone, lets these through.
      {"an interior point not a number in v alone",
       {{{2, 3}, {5, 0}, {at(0.5, 0), at(0.5, nan)}, at(0, 0), at(1, 0)},
        {{2, 3}, {4, 0}, {}, at(1, 0), at(0, 0)}},
       2,
       false,
       "non-finite loop point"},
      {"an end point infinite in v",
       {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)},
        {{2, 3}, {4, 0}, {}, at(1, 0), at(0, std::numeric_limits<double>::infinity())}},
       2,
       false,
       "non-finite loop point"},
      // A straight edge's two points are read apart from a curved edge's:
      // each is tested on the face's side, and on that side alone.
      {"an end point not a number in v on side 1, the face's side",
       {{{3, 2}, {0, 5}, {}, at(0, 0), Point{{1, 0, -1, nan}}},
        {{3, 2}, {0, 6}, {}, at(1, 0), at(0, 1)},
        {{3, 2}, {0, 4}, {}, at(0, 1), at(0, 0)}},
       2,
       false,
       "non-finite loop point"},
      {"an end point not a number on side 0 alone, the other face's",
       {{{3, 2}, {0, 5}, {}, at(0, 0), Point{{nan, nan, -1, 0}}},
        {{3, 2}, {0, 6}, {}, at(1, 0), at(0, 1)},
        {{3, 2}, {0, 4}, {}, at(0, 1), at(0, 0)}},
       2},
      {"a start point infinite in u, negatively",
       {{{2, 3}, {5, 0}, {}, at(-std::numeric_limits<double>::infinity(), 0), at(1, 0)},
        {{2, 3}, {4, 0}, {}, at(1, 0), at(0, 0)}},
       2,
       false,
       "non-finite loop point"},
  };
  for (const Case& c : cases)
    expect_same_as_values(c.edges, c.face, c.name, c.second_loop, c.refusal);
  // Enough edges for their class to be read through its plan, which a
  // class gets once met often.
  std::vector<EdgeSpec> polygon;
  constexpr std::uint32_t kSides = 150;
  for (std::uint32_t i = 0; i < kSides; ++i) {
    const double a = 2 * std::numbers::pi * i / kSides, b = 2 * std::numbers::pi * (i + 1) / kSides;
    polygon.push_back({{2, 3},
                       {i + 1 < kSides ? 5 + i : 4, 0},
                       {at(std::cos((a + b) / 2), std::sin((a + b) / 2))},
                       at(std::cos(a), std::sin(a)),
                       at(std::cos(b), std::sin(b))});
  }
  expect_same_as_values(polygon, 2, "a polygon of many edges");
}

// The faces on both sides of a loop's edges (the holder on side 0, the
// loop on side 1) traced one after the other from the edges' bytes, the
// first keeping each edge's points and links for the second: each face
// traces what it traces alone from the edges' values, whichever comes
// first. Side 1's points are side 0's negated and its edges run the other
// way round, so a reading handed on with a side's numbers swapped, in
// another order, or with the other side's links, gives another loop.
TEST(EdgeBytes, FacesSharingEdgesTraceFromTheirReadingsAsEachAloneFromValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A polygon of `sides` edges on both faces, edge i from corner i to
  // i + 1 with `interior` points between; `alter` changes edge i.
  const auto polygon = [](std::uint32_t sides, std::size_t interior,
                          const std::function<void(std::uint32_t, EdgeSpec&)>& alter) {
    std::vector<EdgeSpec> edges;
    const auto corner = [&](std::uint32_t i) {
      const double a = 2 * std::numbers::pi * (i % sides) / sides;
      return std::array<double, 2>{std::cos(a), std::sin(a)};
    };
    for (std::uint32_t i = 0; i < sides; ++i) {
      const auto p = corner(i), q = corner(i + 1);
      EdgeSpec e{{2, 3},
                 {4 + (i + 1) % sides, 4 + (i + sides - 1) % sides},
                 {},
                 at(p[0], p[1]),
                 at(q[0], q[1])};
      for (std::size_t k = 1; k <= interior; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(interior + 1);
        e.interior.push_back(at(p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])));
      }
      alter(i, e);
      edges.push_back(std::move(e));
    }
    return edges;
  };
  const auto as_is = [](std::uint32_t, EdgeSpec&) {};
  struct Case {
    const char* name;
    std::vector<EdgeSpec> edges;
    bool holder_traces, loop_traces;
  };
  const std::vector<Case> cases{
      {"a triangle", polygon(3, 0, as_is), true, true},
      {"edges of several interior points", polygon(5, 3, as_is), true, true},
      {"an edge stored from its end",
       polygon(4, 2,
               [](std::uint32_t i, EdgeSpec& e) {
                 if (i != 1) return;
                 std::swap(e.start, e.end);
                 std::reverse(e.interior.begin(), e.interior.end());
               }),
       true, true},
      {"an edge whose sides name no loop face",
       polygon(4, 0,
               [](std::uint32_t i, EdgeSpec& e) {
                 if (i == 2) e.faces[1] = 2;
               }),
       true, false},
      {"side 1 not a number",
       polygon(4, 1,
               [&](std::uint32_t i, EdgeSpec& e) {
                 if (i == 1) e.interior[0].n[3] = nan;
               }),
       true, false},
      {"side 0's end point infinite in u",
       polygon(4, 0,
               [&](std::uint32_t i, EdgeSpec& e) {
                 if (i == 2) e.end.n[0] = std::numeric_limits<double>::infinity();
               }),
       false, true},
      {"side 1's chain ended by a null next edge",
       polygon(5, 0,
               [](std::uint32_t i, EdgeSpec& e) {
                 if (i == 3) e.next[1] = 0;
               }),
       true, true},
      {"a ring that shrinks to a point",
       polygon(3, 1,
               [](std::uint32_t, EdgeSpec& e) { e.start = e.end = e.interior[0] = at(0.5, 0.5); }),
       true, true},
      {"an edge leading to an object that is no edge",
       polygon(4, 0,
               [](std::uint32_t i, EdgeSpec& e) {
                 if (i == 1) e.next[0] = 2;
               }),
       false, true},
      {"side 1's chain going round without its first edge",
       polygon(5, 0,
               [](std::uint32_t i, EdgeSpec& e) {
                 if (i == 2) e.next[1] = 7;
               }),
       true, false},
      {"more edges than are kept", polygon(EdgeReadings::kEdges + 3, 0, as_is), true, true},
      {"an edge of more points than are kept", polygon(3, EdgeReadings::kItems + 5, as_is), true,
       true},
  };
  const EdgeTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const auto layout = edge_byte_layout(*table);
  ASSERT_NE(layout, nullptr);
  const OverrideLengths none;
  const auto fields = graphics_reader_fields(table);
  const BrepSurface surfaces[] = {
      surface::Plane{{10.25, -3.5, 0.125}, {0.6, 0.8, 0}, {0, 0, 2.5}},
      surface::Cylinder{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 3},
  };
  for (const BrepSurface& surface : surfaces)
    for (const Case& c : cases) {
      const Bytes body = loop_record(t, c.edges);
      const RecordSpan span{0, 0, body.size(), 0};
      const ArenaDecodedRecord whole(*table, none, body, span, LongByteLists::Kept,
                                     NumberLists::Packed);
      const ArenaDecodedRecord some(*table, none, body, span, LongByteLists::Kept,
                                    NumberLists::Packed, RecordReach::Whole, fields.get());
      ASSERT_TRUE(some.record().complete()) << c.name;
      const RecordBytes bytes{table.get(), body};
      const Traced alone[] = {trace(whole.record(), 2, {}, nullptr, surface),
                              trace(whole.record(), 3, {}, nullptr, surface)};
      EXPECT_EQ(alone[0].error.empty(), c.holder_traces) << c.name << ": " << alone[0].error;
      EXPECT_EQ(alone[1].error.empty(), c.loop_traces) << c.name << ": " << alone[1].error;
      for (const std::vector<int>& order :
           {std::vector<int>{0, 1}, {1, 0}, {0, 1, 0, 1}, {1, 1, 0}}) {
        EdgeReadings readings;
        for (std::size_t k = 0; k < order.size(); ++k) {
          const Traced shared = trace(some.record(), order[k] == 0 ? 2 : 3, {&bytes, layout.get()},
                                      &readings, surface);
          EXPECT_EQ(shared, alone[order[k]])
              << c.name << ", the " << (order[k] == 0 ? "holder" : "loop") << " traced " << k + 1
              << ". of " << order.size();
        }
      }
    }
}

// Bytes that do not hold the layout (a short span, a count past it) are
// not read past their end: the edge is read again whole from them instead.
TEST(EdgeBytes, ReadNothingPastTheEdgesSpan) {
  const EdgeTable t;
  const ClassTable table = t.b.build();
  const auto layout = edge_byte_layout(table);
  ASSERT_NE(layout, nullptr);
  const EdgeSpec spec{{2, 3}, {5, 0}, {at(0.5, 0)}, at(0, 0), at(1, 0)};
  const Bytes record = loop_record(t, {spec});
  // The edge is the record's last object: its bytes its last 16 + 24 + 4 +
  // 32 + 64 + 1.
  const std::size_t edge_bytes = 16 + 24 + 4 + 32 + 64 + 1;
  const Bytes edge(record.end() - static_cast<std::ptrdiff_t>(edge_bytes), record.end());
  EdgeBytesRead read;
  ASSERT_TRUE(read_edge_bytes(*layout, edge, read));
  EXPECT_EQ(read.faces, (std::array<std::uint32_t, 2>{2, 3}));
  EXPECT_EQ(read.next, (std::array<std::uint32_t, 2>{5, 0}));
  ASSERT_EQ(read.interior_count, 1u);
  EXPECT_EQ(edge_byte_point(read.interior, 0), (std::array<double, 4>{0.5, 0, -0.5, -0.0}));
  EXPECT_EQ(edge_byte_point(read.start, 0), (std::array<double, 4>{0, 0, -0.0, -0.0}));
  EXPECT_EQ(edge_byte_point(read.end, 0), (std::array<double, 4>{1, 0, -1, -0.0}));
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes count_past = edge;
  count_past[16 + 24] = 2;
  Bytes huge_count = edge;
  std::memset(huge_count.data() + 16 + 24, 0xFF, 4);
  Bytes longer = edge;
  longer.push_back(0);
  const std::vector<Case> cases{
      {"cut within the faces", Bytes(edge.begin(), edge.begin() + 20)},
      {"cut before the count", Bytes(edge.begin(), edge.begin() + 42)},
      {"cut within the end points", Bytes(edge.begin(), edge.end() - 10)},
      {"a count past the span", count_past},
      {"the largest count", huge_count},
      {"a byte beyond the last field", longer},
      {"no bytes", Bytes{}},
  };
  for (const Case& c : cases) {
    EdgeBytesRead out;
    EXPECT_FALSE(read_edge_bytes(*layout, c.bytes, out)) << c.name;
  }
}

// Where the edge class has one counted field, the edge is read from the
// places the layout worked out once: it reads what stepping through the
// fields reads (and refuses what that refuses) from any bytes, wherever
// the counted points lie among the fields.
TEST(EdgeBytes, ReadInPlaceAsSteppingThroughTheFieldsReads) {
  struct Case {
    const char* name;
    EdgeTable::ShapeEdge edge;
    bool in_place;
  };
  const std::vector<Case> cases{
      {"the shape files store", nullptr, true},
      {"end points before the interior points",
       [](const EdgeTable&, std::vector<FieldDef>& e) { std::swap(e[3], e[4]); }, true},
      {"interior points last",
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         std::rotate(e.begin() + 3, e.begin() + 4, e.end());
       },
       true},
      {"interior points first",
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         std::rotate(e.begin(), e.begin() + 3, e.begin() + 4);
       },
       true},
      {"a second counted field",
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_more", type_word(7, 0, 5)));
       },
       false},
  };
  struct Read {
    bool ok;
    EdgeBytesRead read;
    bool operator==(const Read& o) const {
      const auto same = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
        return a.data() == b.data() && a.size() == b.size();
      };
      return ok == o.ok && (!ok || (read.faces == o.read.faces && read.next == o.read.next &&
                                    read.interior_count == o.read.interior_count &&
                                    same(read.start, o.read.start) && same(read.end, o.read.end) &&
                                    same(read.interior, o.read.interior)));
    }
  };
  for (const Case& c : cases) {
    const EdgeTable t(nullptr, c.edge);
    const ClassTable table = t.b.build();
    const auto layout = edge_byte_layout(table);
    ASSERT_NE(layout, nullptr) << c.name;
    ASSERT_EQ(layout->places.has_value(), c.in_place) << c.name;
    if (!layout->places) continue;
    EdgeByteLayout stepped = *layout;
    stepped.places.reset();
    const auto read = [&](const EdgeByteLayout& l, const Bytes& bytes) {
      Read out{};
      out.ok = read_edge_bytes(l, bytes, out.read);
      return out;
    };
    for (const std::uint32_t points : {0u, 1u, 3u}) {
      // The bytes of an edge of `points` interior points, whatever they hold.
      Bytes edge(layout->places->fixed_bytes + points * kEdgePointBytes);
      for (std::size_t i = 0; i < edge.size(); ++i) edge[i] = static_cast<std::uint8_t>(i * 7 + 1);
      std::memcpy(edge.data() + layout->places->count, &points, 4);
      std::size_t read_whole = 0;
      for (const std::uint32_t count : {points, points + 1, points - 1, 0xFFFFFFFFu}) {
        Bytes counted = edge;
        std::memcpy(counted.data() + layout->places->count, &count, 4);
        for (std::size_t size = 0; size <= counted.size() + 2 * kEdgePointBytes; ++size) {
          Bytes cut = counted;
          cut.resize(size, 0);
          const Read in_place = read(*layout, cut);
          EXPECT_EQ(in_place, read(stepped, cut))
              << c.name << ", " << points << " points, count " << count << ", " << size << " bytes";
          if (in_place.ok) ++read_whole;
        }
      }
      // Each count is read whole from the one size it fills.
      EXPECT_EQ(read_whole, points == 0 ? 2u : 3u) << c.name << ", " << points << " points";
    }
  }
}

// A record's bytes that end short of an edge's span: whatever the layout,
// the edge is refused as the read again whole refuses it.
TEST(EdgeBytes, BytesShortOfTheSpanAreRefusedAsReadingAgainRefusesThem) {
  const EdgeTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const auto layout = edge_byte_layout(*table);
  ASSERT_NE(layout, nullptr);
  const Bytes body = loop_record(t, {{{2, 3}, {4, 0}, {}, at(0, 0), at(1, 0)}});
  const RecordSpan span{0, 0, body.size(), 0};
  const auto fields = graphics_reader_fields(table);
  const ArenaDecodedRecord some(*table, OverrideLengths{}, body, span, LongByteLists::Kept,
                                NumberLists::Packed, RecordReach::Whole, fields.get());
  ASSERT_TRUE(some.record().complete());
  for (const std::size_t cut : {std::size_t{1}, std::size_t{60}}) {
    const RecordBytes short_bytes{table.get(),
                                  std::span<const std::uint8_t>(body).first(body.size() - cut)};
    const Traced with_layout = trace(some.record(), 2, {&short_bytes, layout.get()}, nullptr);
    EXPECT_EQ(with_layout, trace(some.record(), 2, {&short_bytes, nullptr}, nullptr));
    EXPECT_EQ(with_layout.error, "dangling edge");
  }
}

// The loop class as files store it: its face, its first edge, then the
// loop after it.
void with_next_loop(std::vector<FieldDef>& loop) {
  loop.push_back(field("m_nextLoop", type_word(0, 1)));
}

struct ChainSpec {
  // The first edge each loop refers to (the first of them at index 4+),
  // the loops chained by their next loops in turn.
  std::vector<std::uint32_t> first_edges;
  // Of the last loop: its next loop owned under no index (an object of no
  // class the record can place), else null.
  bool unindexed_last = false;
};

// A holder (index 2) owning the first loop (3) and the edges (4, 5, ...),
// each loop owning the next one (indices after the edges), each loop's
// face the holder; with `unindexed_last`, the last loop owns one more
// loop, under no index, which refers to the first edge.
Bytes chained_loop_record(const EdgeTable& t, const std::vector<EdgeSpec>& edges,
                          const ChainSpec& chain) {
  Bytes b;
  put(b, t.holder, 2);
  put(b, 3, 4);
  put(b, t.solid_loop, 2);
  put(b, edges.size(), 4);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    put(b, 4 + i, 4);
    put(b, t.solid_edge, 2);
  }
  const auto put_loop = [&](std::uint32_t first_edge, std::uint32_t next, bool last) {
    put_info(b);
    put(b, 2, 4);
    put(b, first_edge, 4);
    if (last && !chain.unindexed_last) {
      put(b, 0, 4);
      return;
    }
    put(b, next, 4);
    put(b, t.solid_loop, 2);
  };
  const auto loops = static_cast<std::uint32_t>(chain.first_edges.size());
  const auto first_after_edges = static_cast<std::uint32_t>(4 + edges.size());
  // The first loop, then the edges, then the loops it leads to in turn.
  put_loop(chain.first_edges[0], loops > 1 ? first_after_edges : 0xFFFFFFFF, loops == 1);
  for (const EdgeSpec& e : edges) put_edge(b, e);
  for (std::uint32_t k = 1; k < loops; ++k)
    put_loop(chain.first_edges[k], k + 1 < loops ? first_after_edges + k : 0xFFFFFFFF,
             k + 1 == loops);
  if (chain.unindexed_last) {
    put_info(b);
    put(b, 2, 4);
    put(b, 4, 4);
    put(b, 0, 4);
  }
  return b;
}

// Decoded without any value (`GrepClasses::is_bare`), a loop is traced from
// its bytes into the polygon its values give, its chain followed to the
// same next loops and refused where its values are: its first edge read
// from the weak reference, its next loop through the record's slots, which
// hold where the pointer's own entry leads, and a next loop owned under no
// index, which no slot holds, read again whole. Read with a layout its
// bytes do not hold, the same again.
TEST(LoopBytes, TraceTheLoopsAndRefusalsTheirValuesGive) {
  const std::vector<EdgeSpec> triangle{{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)},
                                       {{2, 3}, {6, 0}, {}, at(1, 0), at(0, 1)},
                                       {{2, 3}, {4, 0}, {}, at(0, 1), at(0, 0)}};
  struct Case {
    const char* name;
    ChainSpec chain;
  };
  std::vector<std::uint32_t> many(150, 4);
  const std::vector<Case> cases{
      {"one loop", {{4}}},
      {"a loop starting at another edge", {{5}}},
      {"two loops in a chain", {{4, 6}}},
      {"a first edge nobody wrote", {{0xFFFFFFFF}}},
      {"a first edge that is the holder", {{2}}},
      {"a next loop owned under no index", {{4, 5}, true}},
      {"enough loops for their class to be read through its plan", {many}},
  };
  const EdgeTable t(nullptr, nullptr, with_next_loop);
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const GrepClasses grep = GrepClasses::from_class_table(table);
  ASSERT_NE(grep.loop_layout, nullptr);
  ASSERT_NE(grep.edge_layout, nullptr);
  EXPECT_TRUE(grep.is_bare(t.loop) && grep.is_bare(t.solid_loop));
  EXPECT_FALSE(grep.is_bare(t.solid_edge) || grep.is_bare(t.holder));
  // A field more than the loops hold, its places worked out again (none):
  // no loop fits it, and each is read again from values.
  const LoopByteLayout longer = [&] {
    LoopByteLayout out = *grep.loop_layout;
    out.fields.push_back({4, false, false});
    out.places.reset();
    return out;
  }();
  const auto fields = graphics_reader_fields(table);
  const ValuedButBare valued(grep);
  const OverrideLengths none;
  for (const Case& c : cases) {
    const Bytes body = chained_loop_record(t, triangle, c.chain);
    const RecordSpan span{0, 0, body.size(), 0};
    const ArenaDecodedRecord whole(*table, none, body, span, LongByteLists::Kept,
                                   NumberLists::Packed);
    const ArenaDecodedRecord bare(*table, none, body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get(), &valued);
    ASSERT_TRUE(whole.record().complete()) << c.name;
    ASSERT_TRUE(bare.record().complete()) << c.name;
    ASSERT_EQ(bare.record().spans, whole.record().spans) << c.name;
    std::size_t loops = 0;
    for (std::size_t p = 0; p < bare.record().objects.size(); ++p)
      if (bare.record().objects[p].object.tag == t.solid_loop) {
        EXPECT_TRUE(bare.record().objects[p].object.fields.empty()) << c.name;
        const ByteRange at = bare.record().spans[p];
        const std::span<const std::uint8_t> loop(body.data() + at.start, at.end - at.start);
        EXPECT_TRUE(read_loop_bytes(*grep.loop_layout, loop)) << c.name;
        EXPECT_FALSE(read_loop_bytes(longer, loop)) << c.name;
        ++loops;
      }
    EXPECT_EQ(loops, c.chain.first_edges.size() + (c.chain.unindexed_last ? 1 : 0)) << c.name;
    const RecordBytes bytes{table.get(), body};
    const Traced from_values = trace(whole.record(), 2, {}, nullptr);
    for (const LoopByteLayout* layout : {grep.loop_layout.get(), &longer})
      EXPECT_EQ(trace(bare.record(), 2, {&bytes, grep.edge_layout.get(), layout}, nullptr),
                from_values)
          << c.name;
    // Without the loop layout, the loops would be read as values they no
    // longer hold: loops are bare only where the table has it.
    const Traced read_again = trace(bare.record(), 2, {&bytes, grep.edge_layout.get()}, nullptr);
    EXPECT_EQ(read_again.error, "loop without edge") << c.name;
  }
}

// A loop's bytes are read to their last byte and not past it: a cut or a
// byte more is refused by the layout, the first edge and next loop are read
// where stepping through the fields puts them, and bytes of the record
// ending within a loop leave it unreadable, as reading it again does.
TEST(LoopBytes, ReadNothingPastTheLoopsSpan) {
  const EdgeTable t(nullptr, nullptr, with_next_loop);
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const auto layout = loop_byte_layout(*table);
  ASSERT_NE(layout, nullptr);
  // Graphics information, face, first edge and a next loop with its tag.
  Bytes loop;
  put_info(loop);
  put(loop, 2, 4);
  put(loop, 0x01020304, 4);
  put(loop, 9, 4);
  put(loop, t.solid_loop, 2);
  const auto read = read_loop_bytes(*layout, loop);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->first_edge, 0x01020304u);
  EXPECT_EQ(read->next_loop, 9u);
  for (std::size_t size = 0; size < loop.size(); ++size)
    EXPECT_FALSE(read_loop_bytes(*layout, Bytes(loop.begin(), loop.begin() + size))) << size;
  Bytes longer = loop;
  longer.push_back(0);
  EXPECT_FALSE(read_loop_bytes(*layout, longer));
  // A null next loop has no tag: two bytes fewer.
  Bytes null_next(loop.begin(), loop.end() - 6);
  put(null_next, 0, 4);
  const auto read_null = read_loop_bytes(*layout, null_next);
  ASSERT_TRUE(read_null);
  EXPECT_EQ(read_null->next_loop, 0u);

  const GrepClasses grep = GrepClasses::from_class_table(table);
  const Bytes body = chained_loop_record(
      t, {{{2, 3}, {5, 0}, {}, at(0, 0), at(1, 0)}, {{2, 3}, {4, 0}, {}, at(1, 0), at(0, 1)}},
      {{4, 5}});
  const RecordSpan span{0, 0, body.size(), 0};
  const auto fields = graphics_reader_fields(table);
  const ValuedButBare valued(grep);
  const ArenaDecodedRecord bare(*table, OverrideLengths{}, body, span, LongByteLists::Kept,
                                NumberLists::Packed, RecordReach::Whole, fields.get(), &valued);
  ASSERT_TRUE(bare.record().complete());
  // The second loop is the record's last object.
  const RecordBytes short_bytes{table.get(),
                                std::span<const std::uint8_t>(body).first(body.size() - 1)};
  const Traced with_layout =
      trace(bare.record(), 2, {&short_bytes, grep.edge_layout.get(), layout.get()}, nullptr);
  EXPECT_EQ(with_layout.error, "unreadable loop");
  EXPECT_EQ(with_layout.loops.size(), 1u);
}

TEST(LoopBytes, AreReadOnlyFromALoopClassOfTheOneShape) {
  struct Case {
    const char* name;
    EdgeTable::ShapeLoop loop;
    bool layout;
  };
  const std::vector<Case> cases{
      {"the shape files store", with_next_loop, true},
      {"a counted list of numbers more",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         l.push_back(field("m_more", type_word(7, 0, 5)));
       },
       true},
      {"an owned object more, before the links",
       [](std::vector<FieldDef>& l) {
         l.insert(l.begin(), field("m_owned", type_word(0, 1)));
         with_next_loop(l);
       },
       true},
      {"no next loop", nullptr, false},
      {"next loops in a list",
       [](std::vector<FieldDef>& l) { l.push_back(field("m_nextLoop", type_word(0, 1, 5))); },
       false},
      {"a next loop by reference",
       [](std::vector<FieldDef>& l) { l.push_back(field("m_nextLoop", type_word(14, 3))); }, false},
      {"a first edge owned",
       [](std::vector<FieldDef>& l) {
         l[1] = field("m_next", type_word(0, 1));
         with_next_loop(l);
       },
       false},
      {"two first edges",
       [](std::vector<FieldDef>& l) {
         l[1] = field("m_next", kRefPair, 2);
         with_next_loop(l);
       },
       false},
      {"a string among the fields",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         l.push_back(field("m_name", type_word(8)));
       },
       false},
      {"a field another reader takes",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         l.push_back(field("m_orientFlag", type_word(1)));
       },
       false},
      {"a second next loop",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         with_next_loop(l);
       },
       false},
  };
  for (const Case& c : cases) {
    const EdgeTable t(nullptr, nullptr, c.loop);
    const auto table = std::make_shared<const ClassTable>(t.b.build());
    const auto layout = loop_byte_layout(*table);
    EXPECT_EQ(layout != nullptr, c.layout) << c.name;
    if (layout) {
      EXPECT_TRUE(layout->reads(t.loop) && layout->reads(t.solid_loop)) << c.name;
      EXPECT_FALSE(layout->reads(t.solid_edge) || layout->reads(t.holder)) << c.name;
    }
    // Loops are decoded without any value exactly where they are read from
    // their bytes.
    const GrepClasses grep = GrepClasses::from_class_table(table);
    EXPECT_EQ(grep.is_bare(t.loop) && grep.is_bare(t.solid_loop), c.layout) << c.name;
    EXPECT_TRUE(grep.is_narrowed(t.solid_loop)) << c.name;
  }
}

TEST(EdgeBytes, AreReadOnlyFromAnEdgeClassOfTheOneShape) {
  struct Case {
    const char* name;
    EdgeTable::ShapePoint point;
    EdgeTable::ShapeEdge edge;
    bool layout;
  };
  const std::vector<Case> cases{
      {"the shape files store", nullptr, nullptr, true},
      {"a fixed-count list of numbers more", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_more", type_word(7, 0, 1), 3));
       },
       true},
      {"three faces", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) { e[0] = field("m_pFace", kRefPair, 3); },
       false},
      {"a single next edge", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) { e[1] = field("m_next", type_word(14, 3)); },
       false},
      {"next edges as numbers", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e[1] = field("m_next", type_word(4, 0, 1), 2);
       },
       false},
      {"a string among the fields", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_name", type_word(8)));
       },
       false},
      {"an owning pointer among the fields", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_owned", type_word(0, 1)));
       },
       false},
      {"a counted list of lists", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_lists", type_word(13, 0, 5), {}, {}, field("i", type_word(4, 0, 5))));
       },
       false},
      {"a second field of a read name", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) {
         e.push_back(field("m_next", kRefPair, 2));
       },
       false},
      {"no interior points", nullptr,
       [](const EdgeTable&, std::vector<FieldDef>& e) { e.erase(e.begin() + 3); }, false},
      {"three end points", nullptr,
       [](const EdgeTable& t, std::vector<FieldDef>& e) {
         e[4] = field("m_firstAndLastEdgePnts", type_word(14, 0, 1), 3, t.point);
       },
       false},
      {"an edge point of two fields",
       [](std::vector<FieldDef>& p) { p.push_back(field("m_w", type_word(7))); }, nullptr, false},
      {"an edge point of pairs of floats",
       [](std::vector<FieldDef>& p) {
         p[0] = field("uv", type_word(13, 0, 1), 2, {}, field("pair", type_word(6, 0, 1), 2));
       },
       nullptr, false},
      {"an edge point of triples",
       [](std::vector<FieldDef>& p) {
         p[0] = field("uv", type_word(13, 0, 1), 2, {}, field("pair", type_word(7, 0, 1), 3));
       },
       nullptr, false},
  };
  for (const Case& c : cases) {
    const EdgeTable t(c.point, c.edge);
    const auto table = std::make_shared<const ClassTable>(t.b.build());
    const auto layout = edge_byte_layout(*table);
    EXPECT_EQ(layout != nullptr, c.layout) << c.name;
    if (layout) {
      EXPECT_TRUE(layout->reads(t.edge) && layout->reads(t.solid_edge)) << c.name;
      EXPECT_FALSE(layout->reads(t.wider) || layout->reads(t.point)) << c.name;
    }
    // Edges keep their values where they cannot be read from their bytes.
    const auto fields = graphics_reader_fields(table);
    for (const std::uint16_t tag : {t.edge, t.solid_edge}) {
      const FieldKeepMask* mask = fields->of_class(tag);
      ASSERT_NE(mask, nullptr) << c.name;
      EXPECT_EQ(mask->kept() == 0, c.layout) << c.name;
    }
    const FieldKeepMask* wider = fields->of_class(t.wider);
    ASSERT_NE(wider, nullptr) << c.name;
    EXPECT_NE(wider->kept(), 0u) << c.name;
  }
}

// A loop whose fields but its next loop have fixed sizes is read at fixed
// bytes as stepping through its fields reads it: the same first edge and
// next loop, refused at the same sizes, whether the next loop is null (no
// tag after it) or not, and with fixed fields after the pointer, which move
// with its tag, the first edge among them or before it. Read in place with
// the tag's two bytes always or never counted, the trailing fields left
// out, or a first edge after the pointer left where it would be without a
// tag, a size stepping refuses reads, or another first edge.
TEST(LoopBytes, ReadInPlaceAsSteppingThroughTheFieldsReads) {
  struct Case {
    const char* name;
    EdgeTable::ShapeLoop loop;
    bool in_place;
  };
  const std::vector<Case> cases{
      {"the shape files store", with_next_loop, true},
      {"fixed fields after the next loop",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         l.push_back(field("m_w", type_word(2)));
         l.push_back(field("m_more", type_word(4)));
       },
       true},
      // As real files store it: the first edge moves with the tag.
      {"the next loop before the first edge",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         std::rotate(l.begin() + 1, l.end() - 1, l.end());
         l.push_back(field("m_w", type_word(4)));
       },
       true},
      {"a counted field",
       [](std::vector<FieldDef>& l) {
         with_next_loop(l);
         l.push_back(field("m_more", type_word(7, 0, 5)));
       },
       false},
  };
  for (const Case& c : cases) {
    const EdgeTable t(nullptr, nullptr, c.loop);
    const ClassTable table = t.b.build();
    const auto layout = loop_byte_layout(table);
    ASSERT_NE(layout, nullptr) << c.name;
    ASSERT_EQ(layout->places.has_value(), c.in_place) << c.name;
    if (!layout->places) continue;
    const std::uint64_t pointer_at = layout->places->next_loop;
    std::size_t read_whole = 0;
    for (const std::uint32_t next : {0u, 9u, 0xFFFFFFFFu}) {
      // Bytes long enough for a next loop with its tag and a field more,
      // whatever they hold but the next loop's index.
      Bytes loop(pointer_at + 6 + layout->places->after_next + 8);
      for (std::size_t i = 0; i < loop.size(); ++i) loop[i] = static_cast<std::uint8_t>(i * 5 + 3);
      std::memcpy(loop.data() + pointer_at, &next, 4);
      for (std::size_t size = 0; size <= loop.size(); ++size) {
        const Bytes cut(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(size));
        const auto in_place = read_loop_bytes(*layout, cut);
        const auto stepped = read_loop_bytes_stepped(*layout, cut);
        ASSERT_EQ(in_place.has_value(), stepped.has_value())
            << c.name << ", next loop " << next << ", " << size << " bytes";
        if (!in_place) continue;
        ++read_whole;
        EXPECT_EQ(in_place->first_edge, stepped->first_edge) << c.name << ", " << size;
        EXPECT_EQ(in_place->next_loop, stepped->next_loop) << c.name << ", " << size;
      }
    }
    // Each next loop is read from the one size it fills.
    EXPECT_EQ(read_whole, 3u) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
