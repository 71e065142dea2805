// A level's room plan rebuilt into fill polygons from hand-made topology
// objects: a 10 × 10 ft room of four straight walls, changed one way in
// each case, and the polygon its circuit gives (or that it gives none).

#include "src/app/native_sheet/room_fill_boundaries/room_fill_boundaries.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "src/app/native_sheet/room_fill_boundaries/room_fill_loops.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
using Feet = std::vector<std::array<double, 2>>;

constexpr std::int64_t kRoom = 500, kLevel = 30, kCircuit = 1;

ArchiveValue point(const std::array<double, 2>& p) {
  return av::List{{av::F64{p[0]}, av::F64{p[1]}}};
}

// Host and link are the same for all keys, so segments differ by major and sub index alone. A sub
// of -1 names sub 0 run backwards.
Object key(std::int64_t major, std::int64_t sub = 0) {
  Object item{0, {named("m_linkInstOrHostId", av::Int{77}), named("m_linkRef", av::Int{-1})}};
  return Object{0,
                {named("m_item", item), named("m_majorIndex", av::Int{major}),
                 named("m_subIndex", av::Int{sub})}};
}

// A straight polyline adds to an area exactly what its points do: its
// stored areas are half its open cross sum, both alike.
Object segment(std::int64_t major, const Feet& points, double extra_ft2 = 0) {
  av::List list;
  double cross = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    list.items.push_back(point(points[i]));
    if (i + 1 < points.size())
      cross += points[i][0] * points[i + 1][1] - points[i][1] * points[i + 1][0];
  }
  // The extra goes into both areas alike, so the reader sees a correction of exactly extra_ft2 and
  // no spread to widen its tolerance.
  Object info{0,
              {named("m_points", list), named("m_area", av::F64{cross / 2 + extra_ft2}),
               named("m_areaOnRight", av::F64{cross / 2 + extra_ft2})}};
  return Object{0, {named("m_key", key(major)), named("m_info", info)}};
}

// The area and envelope are stored values that do not follow from the sides. A case that changes
// the room's shape has to set them as well, unless the mismatch is what it tests.
struct Circuit {
  std::int64_t id = kCircuit;
  std::vector<std::pair<std::int64_t, std::int64_t>> sides;  // major, sub
  double area_ft2 = 100;
  std::array<std::array<double, 2>, 2> envelope{{{0, 0}, {10, 10}}};
  Object object() const {
    av::List list;
    for (const auto& [major, sub] : sides) list.items.push_back(key(major, sub));
    Object corners{0, {named("m_corners", av::List{{point(envelope[0]), point(envelope[1])}})}};
    return Object{0,
                  {named("m_id", av::Int{id}), named("m_sides", list),
                   named("m_area", av::F64{area_ft2}), named("m_envelope", corners)}};
  }
};

// Starts as the valid square room, its walls running counter-clockwise from the origin, so a case
// has to state only what differs.
struct Topology {
  std::vector<Object> segments{segment(0, {{0, 0}, {10, 0}}), segment(1, {{10, 0}, {10, 10}}),
                               segment(2, {{10, 10}, {0, 10}}), segment(3, {{0, 10}, {0, 0}})};
  std::vector<Circuit> circuits{Circuit{kCircuit, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}};
  // Raw list items, for entries that the Circuit type cannot express.
  std::vector<ArchiveValue> extra_circuits;
  // Pairs of enclosing and outer circuit; -1 says the room's circuit lies inside no other.
  std::vector<std::pair<std::int64_t, std::int64_t>> components{{-1, kCircuit}};
  std::vector<std::int64_t> rooms{kRoom};
  // When false the field is left out altogether, which the reader without a level argument needs.
  bool level = true;

  Object object() const {
    av::List segment_list, circuit_list, component_list, room_list;
    for (const Object& s : segments) segment_list.items.push_back(s);
    for (const Circuit& c : circuits) circuit_list.items.push_back(c.object());
    for (const ArchiveValue& c : extra_circuits) circuit_list.items.push_back(c);
    for (const auto& [enclosing, outer] : components)
      component_list.items.push_back(Object{0,
                                            {named("m_enclosingCircuit", av::Int{enclosing}),
                                             named("m_outerCircuit", av::Int{outer})}});
    for (const std::int64_t room : rooms) room_list.items.push_back(av::Int{room});
    Object out{0,
               {named("m_rooms", room_list), named("m_segments", segment_list),
                named("m_circuits", circuit_list), named("m_components", component_list)}};
    if (level) out.fields.push_back(named("m_levelId", av::Int{kLevel}));
    return out;
  }
};

FillPolygon mm(const Feet& feet) {
  FillPolygon out;
  for (const auto& p : feet) out.push_back({p[0] * 304.8, p[1] * 304.8});
  return out;
}

// Points are compared index by index, so the starting corner and the direction count, not just the
// shape.
const Feet kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

struct Case {
  const char* what;
  std::function<void(Topology&)> change;
  std::optional<Feet> polygon;  // none: the circuit is left out
};

class RoomFillCircuits : public ::testing::TestWithParam<Case> {};

TEST_P(RoomFillCircuits, RebuildTheCircuitOrLeaveItOut) {
  Topology topology;
  GetParam().change(topology);
  const auto read = read_room_fill_boundaries(topology.object(), {kRoom});
  // The plan must read in all these cases, even where its one circuit is left out: bad geometry
  // costs the circuit, not the plan.
  ASSERT_TRUE(read) << GetParam().what;
  EXPECT_EQ(read->level_id, kLevel);
  EXPECT_EQ(read->rooms, std::vector<std::int64_t>{kRoom});
  const auto circuit = read->circuits.find(kCircuit);
  if (!GetParam().polygon) {
    EXPECT_EQ(circuit, read->circuits.end()) << GetParam().what;
    return;
  }
  ASSERT_NE(circuit, read->circuits.end()) << GetParam().what;
  const FillPolygon want = mm(*GetParam().polygon);
  // Stops the test on a wrong count, since the loop below indexes both polygons by the expected
  // size.
  ASSERT_EQ(circuit->second.size(), want.size()) << GetParam().what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(circuit->second[i][0], want[i][0], 1e-9) << GetParam().what << " " << i;
    EXPECT_NEAR(circuit->second[i][1], want[i][1], 1e-9) << GetParam().what << " " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, RoomFillCircuits,
    ::testing::Values(
        Case{"four walls meeting", [](Topology&) {}, kSquare},
        Case{"a wall stored the other way, run backwards",
             [](Topology& t) {
               // The side's -1 becomes sub 0 with the points reversed, so the wall again runs from
               // (10, 0) to (10, 10) and joins its neighbours without a gap.
               t.segments[1] = segment(1, {{10, 10}, {10, 0}});
               t.circuits[0].sides[1] = {1, -1};
             },
             kSquare},
        Case{"a point halfway along a wall",
             [](Topology& t) {
               // The edges into and out of (5, 0) are parallel, their cross product is 0 and the
               // point is dropped.
               t.segments[0] = segment(0, {{0, 0}, {5, 0}, {10, 0}});
             },
             kSquare},
        // The corner where the two walls' lines meet; the end of the first
        // wall, on the line to it, is dropped.
        Case{"two walls stopping short of their corner",
             [](Topology& t) {
               // The first wall ends at (9, 0) and the second starts at (10, 1); their lines meet
               // at (10, 0). Both old ends then lie on straight edges and go, leaving 100 square
               // feet as stored.
               t.segments[0] = segment(0, {{0, 0}, {9, 0}});
               t.segments[1] = segment(1, {{10, 1}, {10, 10}});
             },
             kSquare},
        Case{"a closed corner outside the circuit's box",
             [](Topology& t) {
               t.segments[0] = segment(0, {{0, 0}, {9, 0}});
               t.segments[1] = segment(1, {{10, 1}, {10, 10}});
               // The rebuilt corner has x = 10 ft, past the box's edge at 9.5.
               t.circuits[0].envelope = {{{0, 0}, {9.5, 10}}};
             },
             std::nullopt},
        Case{"a closed corner missing the stored area",
             [](Topology& t) {
               t.segments[0] = segment(0, {{0, 0}, {9, 0}});
               t.segments[1] = segment(1, {{10, 1}, {10, 10}});
               // The difference of 0.01 square feet is about 929 square millimetres, against a
               // slack of 1 because straight walls have no spread.
               t.circuits[0].area_ft2 = 100.01;
             },
             std::nullopt},
        Case{"a stored area off without a gap to close",
             [](Topology& t) { t.circuits[0].area_ft2 = 100.01; }, kSquare},
        Case{"a wall's curve adding to the stored area",
             [](Topology& t) {
               // The polygon gives 100 square feet and the wall's correction 2, which together
               // match the stored 102. The polygon itself stays the plain square.
               t.segments[0] = segment(0, {{0, 0}, {9, 0}}, 2);
               t.segments[1] = segment(1, {{10, 1}, {10, 10}});
               t.circuits[0].area_ft2 = 102;
             },
             kSquare},
        Case{"parallel walls stepped sideways",
             [](Topology& t) {
               // The step from (5, 0) to (5, 0.5) is square to both walls, so no corner is added
               // and both ends stay. The room loses a strip of 5 by 0.5 ft, hence 97.5.
               t.segments[0] = segment(0, {{0, 0}, {5, 0}});
               t.segments.push_back(segment(4, {{5, 0.5}, {10, 0.5}}));
               t.segments[1] = segment(1, {{10, 0.5}, {10, 10}});
               t.circuits[0].sides = {{0, 0}, {4, 0}, {1, 0}, {2, 0}, {3, 0}};
               t.circuits[0].area_ft2 = 97.5;
             },
             Feet{{0, 0}, {5, 0}, {5, 0.5}, {10, 0.5}, {10, 10}, {0, 10}}},
        Case{"parallel walls with a gap along them",
             [](Topology& t) {
               // The walls share one line but leave a foot open between (5, 0) and (6, 0), and
               // parallel lines offer no meeting point to close it.
               t.segments[0] = segment(0, {{0, 0}, {5, 0}});
               t.segments.push_back(segment(4, {{6, 0}, {10, 0}}));
               t.circuits[0].sides = {{0, 0}, {4, 0}, {1, 0}, {2, 0}, {3, 0}};
             },
             std::nullopt},
        Case{"a clockwise loop stored as counter-clockwise",
             [](Topology& t) { t.circuits[0].area_ft2 = -100; }, std::nullopt},
        Case{"a loop folded onto one line",
             [](Topology& t) {
               // The second side runs straight back over the first. Without the repeated points
               // two are left, too few for a polygon.
               t.segments.push_back(segment(4, {{10, 0}, {0, 0}}));
               t.circuits[0].sides = {{0, 0}, {4, 0}};
             },
             std::nullopt},
        Case{
            "one wall closing on itself",
            [](Topology& t) {
              // The last point is 0.0003048 mm from the first, more than the 0.00001 mm that
              // counts as the same, so this is a gap between the wall and itself. Its lines meet
              // at (0, 0), and the leftover end goes in the pass over the closing corner.
              t.segments.push_back(segment(4, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.000001}}));
              t.circuits[0].sides = {{4, 0}};
            },
            kSquare},
        Case{"a side naming no segment",
             [](Topology& t) {
               // No segment has major index 9, so the lookup fails and the circuit alone is
               // dropped.
               t.circuits[0].sides[2] = {9, 0};
             },
             std::nullopt}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so spaces and
      // punctuation are replaced. The descriptions must stay distinct after that, as test names
      // may not repeat.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(RoomFillBoundaries, AMalformedPlanGivesNothing) {
  // Unlike the cases above, each of these costs the whole plan. The repeated circuit is sound both
  // times and fails only when its id is entered again.
  const std::vector<std::pair<const char*, std::function<void(Topology&)>>> cases{
      {"none of the wanted rooms", [](Topology& t) { t.rooms = {kRoom + 1}; }},
      {"two segments of one key", [](Topology& t) { t.segments.push_back(t.segments[0]); }},
      {"a circuit that is no object", [](Topology& t) { t.extra_circuits.push_back(av::Int{3}); }},
      {"two circuits of one id", [](Topology& t) { t.circuits.push_back(t.circuits[0]); }},
      {"no level", [](Topology& t) { t.level = false; }},
  };
  for (const auto& [what, change] : cases) {
    // Built anew for each case so that one change does not carry over into the next.
    Topology topology;
    change(topology);
    EXPECT_FALSE(read_room_fill_boundaries(topology.object(), {kRoom})) << what;
  }
}

// The loops of each room: its circuit, then its holes; a room two plans
// of its level claim, one on another level, or one missing a hole is not filled.
TEST(RoomFillLoops, GiveEachRoomItsCircuitThenItsHoles) {
  Topology topology;
  // Runs clockwise and ends exactly where it starts, so no gap is closed and the repeated point is
  // simply dropped.
  topology.segments.push_back(segment(4, {{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}}));
  // The area is negative to agree with the clockwise turn; 4 would have the circuit left out.
  topology.circuits.push_back(Circuit{2, {{4, 0}}, -4, {{{2, 2}, {4, 4}}}});
  // The second pair puts circuit 2 inside the room's circuit. The first adds nothing to holes
  // because its enclosing id is negative.
  topology.components = {{-1, kCircuit}, {kCircuit, 2}};
  // The last of these rooms is not asked for below and so must not appear in the plan's rooms.
  topology.rooms = {kRoom, kRoom + 1, kRoom + 2, kRoom + 3};
  const auto plan = read_room_fill_boundaries(topology.object(), {kRoom, kRoom + 1, kRoom + 2});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->rooms, (std::vector<std::int64_t>{kRoom, kRoom + 1, kRoom + 2}));
  EXPECT_EQ(plan->holes, (std::map<std::int64_t, std::vector<std::int64_t>>{{kCircuit, {2}}}));

  // Each room is given a level and a circuit. The second names a level other than the plan's and
  // gets no loops; the third has the hole's circuit as its own.
  const RoomCircuits rooms{
      {kRoom, {kLevel, kCircuit}}, {kRoom + 1, {kLevel + 1, kCircuit}}, {kRoom + 2, {kLevel, 2}}};
  const auto loops = assemble_room_fill_loops(std::vector{*plan}, rooms);
  ASSERT_EQ(loops.size(), 2u);
  ASSERT_EQ(loops.at(kRoom).size(), 2u);
  EXPECT_EQ(loops.at(kRoom)[0], plan->circuits.at(kCircuit));
  EXPECT_EQ(loops.at(kRoom)[1], plan->circuits.at(2));
  // Circuit 2 encloses nothing, so this room has a single loop.
  EXPECT_EQ(loops.at(kRoom + 2).size(), 1u);

  // With the same plan given twice, each room is claimed twice and none is filled.
  EXPECT_TRUE(assemble_room_fill_loops(std::vector{*plan, *plan}, rooms).empty());
  RoomFillBoundaries holed = *plan;
  // The holes list still names circuit 2, so the first room would be filled over its hole if the
  // missing polygon were ignored.
  holed.circuits.erase(2);
  EXPECT_FALSE(assemble_room_fill_loops(std::vector{holed}, rooms).contains(kRoom));
  // A room listed again after its circuit was missing stays unfilled.
  EXPECT_FALSE(assemble_room_fill_loops(std::vector{holed, *plan}, rooms).contains(kRoom + 2));
}

}  // namespace
}  // namespace dorvek::native_sheet
