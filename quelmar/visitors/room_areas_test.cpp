// Room areas: the topology reading on hand-built objects, the partition walk
// policies and the whole collection on every real file.

#include "quelmar/visitors/room_areas.hpp"

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/partition_walk.hpp"

namespace quelmar {
namespace {

using testing::named;

// Tag 0 stands for the class in these hand-built objects, so the cases below depend on field names
// and values alone.
ArchiveValue obj(FieldList fields) { return av::Obj{0, std::move(fields)}; }
ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
ArchiveValue id_of(std::int64_t id) { return obj({named("m_id", av::Int{id})}); }
// The area comes in as a value of its own kind, so one case can give an integer, another a float
// and another an infinity. The first test passes 20 as an `Int` and expects 20.0 back.
ArchiveValue circuit(std::int64_t id, ArchiveValue area) {
  return obj({named("m_id", av::Int{id}), named("m_area", std::move(area))});
}
// Links a hole, `outer`, to the circuit around it. An `enclosing` of -1 marks a component that
// lies in no other circuit, so its area is added nowhere.
ArchiveValue component(std::int64_t enclosing, std::int64_t outer) {
  return obj(
      {named("m_enclosingCircuit", av::Int{enclosing}), named("m_outerCircuit", av::Int{outer})});
}

// The room list is fixed at 10, 11 and 99 on level 311, and only circuits and components vary.
// Tests choose their room set against that list: {10, 11} must drop 99, and {12} must match
// nothing.
Object topology(std::vector<ArchiveValue> circuits, std::vector<ArchiveValue> components) {
  return Object{
      0,
      {named("m_rooms", list({id_of(10), id_of(11), id_of(99)})),
       named("m_circuits", list(std::move(circuits))),
       named("m_components", list(std::move(components))), named("m_levelId", id_of(311))}};
}

// Circuit 1 has 50 and encloses circuit 2 with -8, so it ends at 50 + (-8) = 42. The hole keeps
// its own entry of -8, and circuit 3, enclosed by -1, stays at 20.
TEST(RoomAreas, TopologyAddsHolesToTheirEnclosingCircuits) {
  const std::set<std::int64_t> rooms{10, 11};
  const auto read = read_plan_topology_areas(
      topology({circuit(1, av::F64{50}), circuit(2, av::F64{-8}), circuit(3, av::Int{20})},
               {component(1, 2), component(-1, 3)}),
      rooms);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rooms, (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(read->level_id, 311);
  EXPECT_EQ(read->circuit_areas, (std::map<std::int64_t, double>{{1, 42}, {2, -8}, {3, 20}}));

  struct Case {
    const char* what;
    Object topology;
  };
  // Each entry breaks one rule, and the whole topology must be refused for it, not just the
  // circuit at fault. In the last one the component names circuit 1 as the enclosing one while
  // only circuit 2 is listed.
  const std::vector<Case> refused = {
      {"a circuit id twice", topology({circuit(1, av::F64{5}), circuit(1, av::F64{6})}, {})},
      {"an infinite area",
       topology({circuit(1, av::F64{std::numeric_limits<double>::infinity()})}, {})},
      {"a hole with a positive area",
       topology({circuit(1, av::F64{5}), circuit(2, av::F64{1})}, {component(1, 2)})},
      {"a hole of a missing circuit", topology({circuit(2, av::F64{-1})}, {component(1, 2)})},
  };
  for (const Case& c : refused) EXPECT_FALSE(read_plan_topology_areas(c.topology, rooms)) << c.what;
  EXPECT_FALSE(read_plan_topology_areas(topology({}, {}), {12})) << "none of its rooms wanted";
}

// Only room 10 comes through, with 40 from circuit 1 of level 311. Room 11 is listed by two
// topologies of its level, so it gets nothing even though the second has a usable 7 for circuit 2.
// Room 12 meets a NaN and room 13 an area of 0, and both are left out.
TEST(RoomAreas, JoinTakesEachRoomFromItsOwnLevelOnce) {
  const std::vector<PlanTopologyAreas> topologies = {
      {{10, 11, 12, 13}, 311, {{1, 40}, {2, 0}, {3, std::nan("")}}},
      {{10}, 312, {{1, 99}}},  // another level: ignored for room 10
      {{11}, 311, {{2, 7}}},   // room 11 listed twice on its level
  };
  // Level first, then circuit. Rooms 11 and 13 share circuit 2, which separates the two reasons
  // for leaving a room out: listed twice for 11, area not positive for 13.
  const std::map<std::int64_t, RoomPlacement> placements = {
      {10, {311, 1}}, {11, {311, 2}}, {12, {311, 3}}, {13, {311, 2}}};
  EXPECT_EQ(join_room_areas(topologies, placements), (std::map<std::int64_t, double>{{10, 40}}));
}

TEST(RoomAreas, StoredPointIsTwoFiniteNumbersOfAPlacedRoom) {
  struct Case {
    const char* what;
    FieldList fields;
    bool locationless;
    std::optional<std::array<double, 2>> point;
  };
  const double nan = std::nan("");
  // The first case mixes a float and an integer, and -2 must arrive as -2.0. The unplaced case has
  // a perfectly readable (0, 0), so it shows that the flag alone drops the point.
  const std::vector<Case> cases = {
      {"placed",
       {named("m_point", list({av::F64{1.5}, av::Int{-2}}))},
       false,
       std::array{1.5, -2.0}},
      {"unplaced keeps no point",
       {named("m_point", list({av::F64{0}, av::F64{0}})),
        named("m_bIsLocationless", av::Bool{true})},
       true,
       std::nullopt},
      {"three numbers",
       {named("m_point", list({av::F64{1}, av::F64{2}, av::F64{3}}))},
       false,
       std::nullopt},
      {"not a number", {named("m_point", list({av::F64{nan}, av::F64{2}}))}, false, std::nullopt},
      {"text", {named("m_point", list({av::Str{"1"}, av::F64{2}}))}, false, std::nullopt},
      {"missing", {}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const StoredRoomPoint read = read_stored_room_point(Object{0, c.fields}, 311);
    // The level is handed in, not read from the fields, so it must come back as 311 even where the
    // point is refused.
    EXPECT_EQ(read.level_id, 311) << c.what;
    EXPECT_EQ(read.locationless, c.locationless) << c.what;
    // No case expects a point holding NaN. NaN never equals itself, so such an expectation would
    // fail even on a correct read.
    EXPECT_EQ(read.point_ft, c.point) << c.what;
  }
}

// Mirrors the nesting that the reader walks: the host and link sit under "m_key" and "m_item", the
// polyline under "m_info". A `link` of -1 means the host is in this file; the test below uses 7
// for a linked one.
ArchiveValue segment(std::int64_t host, std::int64_t link, std::vector<ArchiveValue> points) {
  const ArchiveValue item =
      obj({named("m_linkInstOrHostId", id_of(host)), named("m_linkRef", av::Int{link})});
  return obj({named("m_key", obj({named("m_item", item), named("m_majorIndex", av::Int{0})})),
              named("m_info", obj({named("m_points", list(std::move(points)))}))});
}
ArchiveValue point(double x, double y) { return list({av::F64{x}, av::F64{y}}); }

TEST(RoomAreas, TopologySegmentsKeepTheirHostsAndWholePolylines) {
  const Object topology{
      0,
      {named("m_segments",
             list({segment(501, -1, {point(0, 0), point(10, 0)}),
                   segment(502, 7, {point(10, 0), point(10, 5), point(0, 5)}),
                   segment(503, -1, {point(0, 5)}),
                   segment(504, -1, {point(0, 5), list({av::F64{std::nan("")}, av::F64{0}})}),
                   obj({named("m_info", obj({}))})}))}};
  const auto read = read_topology_segments(topology, 311);
  // An assertion rather than an expectation, because the checks below index the first two entries.
  ASSERT_EQ(read.size(), 2u) << "one point, a point not a number and no key are left out";
  EXPECT_EQ(read[0].host_id, 501);
  EXPECT_FALSE(read[0].linked);
  EXPECT_EQ(read[0].level_id, 311);
  EXPECT_EQ(read[0].points_ft, (std::vector<std::array<double, 2>>{{0, 0}, {10, 0}}));
  EXPECT_EQ(read[1].host_id, 502);
  EXPECT_TRUE(read[1].linked);
  EXPECT_EQ(read[1].points_ft.size(), 3u);
  // An object without "m_segments" gives an empty list, not a failure.
  EXPECT_TRUE(read_topology_segments(Object{}, 311).empty());
}

// The walk is driven by a stub that returns a fixed outcome, so only the policy decides how many
// streams are visited. Three partitions or more make stopping after one clearly different from
// visiting them all.
TEST(PartitionWalkCorpus, PoliciesDecideWhatAnOutcomeMeans) {
  // The first real file with three partitions or more.
  std::optional<RvtFile> file;
  // Declared outside the loop because the count for the chosen file is compared with the number of
  // calls further down; it restarts at zero for each file opened.
  std::size_t partitions = 0;
  for (const auto& path : corpus::corpus_paths()) {
    auto opened = RvtFile::open_bytes(corpus::read_file_bytes(path));
    if (!opened) continue;
    partitions = 0;
    for (const std::string& n : opened->list_streams()) partitions += n.starts_with("Partitions/");
    if (partitions >= 3) {
      file.emplace(std::move(*opened));
      break;
    }
  }
  ASSERT_TRUE(file) << "no real file with three partitions";
  // Builds a callback that counts into the caller's `calls` and returns its own copy of `outcome`.
  // The counter is held by reference, so it must outlive the walk and be reset before each one.
  const auto count_calls = [](int& calls, ScanOutcome<bool> outcome) {
    return [&calls, outcome](const RvtFile&, std::string_view name, unsigned) {
      EXPECT_TRUE(name.starts_with("Partitions/"));
      ++calls;
      return outcome;
    };
  };
  const auto error = ScanOutcome<bool>::failure(RvtError::malformed("damaged"));
  int calls = 0;
  // The same error has two meanings: under `StopOnError` the first stream ends the walk and makes
  // it fail, while under `SkipErrors` all streams are visited and the walk succeeds.
  EXPECT_FALSE(
      walk_partition_streams(*file, 4, count_calls(calls, error), WalkPolicy::StopOnError));
  EXPECT_EQ(calls, 1);
  calls = 0;
  EXPECT_TRUE(walk_partition_streams(*file, 4, count_calls(calls, error), WalkPolicy::SkipErrors));
  EXPECT_EQ(calls, static_cast<int>(partitions));
  calls = 0;
  EXPECT_TRUE(walk_partition_streams(*file, 4, count_calls(calls, ScanOutcome<bool>::found(true)),
                                     WalkPolicy::StopWhenFound));
  EXPECT_EQ(calls, 1);
  calls = 0;
  // The predicate answers false on the first ask and true on the second. One call therefore means
  // it is asked before each stream; asked after each one, it would let a second call through.
  int asked = 0;
  EXPECT_TRUE(walk_partition_streams(*file, 4, count_calls(calls, error), WalkPolicy::UntilFound,
                                     [&asked] { return ++asked > 1; }));
  EXPECT_EQ(calls, 1) << "the second stream finds nothing wanted";
}

// Every real file: the collection never fails, and each area it gives is
// positive and finite and belongs to a room asked for.
class RoomAreasCorpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(RoomAreasCorpus, PositiveAreasOrNone) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  if (!file) GTEST_SKIP() << file.error().display();
  auto ids = element_id_set(*file);
  if (!ids) GTEST_SKIP() << ids.error().display();
  // Passes every element id of the file, not just rooms, so the collection must also cope with ids
  // that belong to other elements.
  const std::set<std::int64_t> all((*ids)->ordered.begin(), (*ids)->ordered.end());
  const RoomAreas got = collect_room_areas(*file, all);
  for (const auto& [room, area] : got.areas) {
    EXPECT_TRUE(area > 0 && std::isfinite(area)) << "room " << room;
    EXPECT_TRUE(all.contains(room));
  }
  // The circuits, joined by their caller, give the same areas.
  if (!got.areas.empty()) {
    const RoomCircuits circuits = collect_room_circuits(*file, all);
    // Map equality compares the doubles exactly, without a tolerance, so both routes must arrive
    // at identical values.
    EXPECT_EQ(join_room_areas(circuits.topologies, circuits.placements), got.areas);
  }
  // Recorded in the test report and not asserted, since the numbers depend on the file.
  RecordProperty("rooms_with_area", static_cast<int>(got.areas.size()));
  RecordProperty("area_format", got.area_format ? got.area_format->symbol : "none");
}

// The stored rooms agree with the areas the tags are given, and a placed
// room has its point.
TEST_P(RoomAreasCorpus, StoredRoomsCarryTheTagsAreasAndTheirPoints) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  if (!file) GTEST_SKIP() << file.error().display();
  const StoredRooms stored = collect_stored_rooms(*file);
  const std::vector<StoredRoom>& rooms = stored.rooms;
  std::set<std::int64_t> ids;
  int placed = 0;
  for (const StoredRoom& room : rooms) {
    // The insertion does two jobs: it catches a room listed twice and gathers the ids that the tag
    // areas are asked for below.
    EXPECT_TRUE(ids.insert(room.id).second) << "room " << room.id << " twice";
    if (room.area_sq_ft) {
      EXPECT_TRUE(*room.area_sq_ft > 0 && std::isfinite(*room.area_sq_ft));
    }
    placed += room.placement.point_ft.has_value();
    // Checked in one direction only: a room without a point need not be locationless, since its
    // point may also be missing or unreadable.
    if (room.placement.locationless) {
      EXPECT_FALSE(room.placement.point_ft) << "room " << room.id;
    }
  }
  if (!rooms.empty()) {
    const RoomAreas tags = collect_room_areas(*file, ids);
    // Holds both ways: a room the tags have no area for must have none here either, so an area
    // found by just one of the two collections fails.
    for (const StoredRoom& room : rooms)
      EXPECT_EQ(room.area_sq_ft, tags.areas.contains(room.id)
                                     ? std::optional<double>(tags.areas.at(room.id))
                                     : std::nullopt)
          << "room " << room.id;
  }
  int separation_segments = 0;
  for (const StoredBoundarySegment& segment : stored.segments) {
    EXPECT_GE(segment.points_ft.size(), 2u);
    separation_segments += segment.separation_line;
  }
  RecordProperty("stored_rooms", static_cast<int>(rooms.size()));
  RecordProperty("boundary_segments", static_cast<int>(stored.segments.size()));
  RecordProperty("separation_segments", separation_segments);
  RecordProperty("placed_rooms", placed);
}

// One instance per corpus file. The index goes into the name along with the file name because
// gtest needs the instance names to be distinct.
INSTANTIATE_TEST_SUITE_P(Files, RoomAreasCorpus, ::testing::ValuesIn(corpus::corpus_paths()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

}  // namespace
}  // namespace quelmar
