// Footprint refinement of box elements: which boxes qualify, what the
// refinement changes, and that directions are gathered record by record
// from the element runs for the ids of the boxes found so far.

#include "quelmar/ifc/footprint_refinement.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

BuildingElement box(std::int64_t id, double width, double depth) {
  BuildingElement e;
  e.ifc_type = "IFCBUILDINGELEMENTPROXY";
  e.name = "Element-" + std::to_string(id);
  e.type_guid = std::to_string(id);
  e.location_feet = Point3{1, 2, 3};
  e.extrusion = Extrusion{width, depth, 9, std::nullopt};
  return e;
}

TEST(FootprintRefinement, OnlyPlainRectangularBoxesOfSomeSizeQualify) {
  struct Case {
    const char* what;
    BuildingElement element;
    bool refinable;
  };
  BuildingElement turned = box(1, 2, 4);
  turned.rotation_radians = 0.3;
  BuildingElement named = box(1, 2, 4);
  named.name = "Wall-1";
  BuildingElement no_guid = box(1, 2, 4);
  no_guid.type_guid.reset();
  const Case cases[] = {
      {"2 x 4 ft", box(1, 2, 4), true},
      {"a side below 0.3 ft", box(1, 0.25, 4), false},
      {"short side 0.1 of the long", box(1, 1, 10), false},
      {"short side 0.15 of the long", box(1, 0.3, 2), true},
      {"already turned", turned, false},
      {"not a generic box element", named, false},
      {"no source id", no_guid, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_refinable_box_element(c.element), c.refinable) << c.what;
}

// An axis-aligned extent of a 10 x 2 ft rectangle turned by 30°.
TEST(FootprintRefinement, ABoxTakesTheRectangleItsDirectionsGive) {
  const double theta = 30 * std::numbers::pi / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  const double extent_x = 10 * c + 2 * s, extent_y = 10 * s + 2 * c;
  std::vector<IfcEntity> entities = {Project{}, box(7, extent_x, extent_y), box(8, 3, 3)};
  std::get<BuildingElement>(entities[1]).extrusion->profile_override = ProfileDef{};
  DirectionMap directions;
  directions[7] = {{3000, 5}, {6000, 1}};
  directions[8] = {{1200, 1}};  // seen too rarely
  EXPECT_EQ(refine_box_footprints(directions, entities), 1u);
  const auto& refined = std::get<BuildingElement>(entities[1]);
  EXPECT_NEAR(refined.extrusion->width_feet, 10, 1e-9);
  EXPECT_NEAR(refined.extrusion->depth_feet, 2, 1e-9);
  EXPECT_NEAR(refined.extrusion->height_feet, 9, 0);
  EXPECT_NEAR(*refined.rotation_radians, theta, 1e-9);
  EXPECT_FALSE(refined.extrusion->profile_override);
  EXPECT_EQ(refined.location_feet, (Point3{1, 2, 3}));
  EXPECT_FALSE(std::get<BuildingElement>(entities[2]).rotation_radians);
}

// A list long enough to be split on the pool is refined as on one thread,
// each box by its own directions, on any number of threads; an empty list
// refines nothing.
TEST(FootprintRefinement, ALongListIsRefinedAsOnOneThread) {
  DirectionMap directions;
  const auto list = [&] {
    std::vector<IfcEntity> entities = {Project{}};
    for (std::int64_t id = 1; id < 5000; ++id) {
      entities.push_back(box(id, 3 + id % 7, 2 + id % 5));
      // Most boxes seen along one of a few directions, some too rarely.
      if (id % 4 != 0) directions[id] = {{static_cast<std::int32_t>(300 * (id % 11)), 5}};
    }
    return entities;
  };
  std::vector<IfcEntity> serial = list();
  std::uint64_t serial_refined = 0;
  tbb::task_arena(1).execute([&] { serial_refined = refine_box_footprints(directions, serial); });
  EXPECT_GT(serial_refined, 1000u);  // the others not clearly a long rectangle
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    std::vector<IfcEntity> entities = list();
    std::uint64_t refined = 0;
    tbb::task_arena(threads).execute(
        [&] { refined = refine_box_footprints(directions, entities); });
    EXPECT_EQ(refined, serial_refined);
    EXPECT_TRUE(entities == serial);
    std::vector<IfcEntity> none;
    tbb::task_arena(threads).execute([&] { refined = refine_box_footprints(directions, none); });
    EXPECT_EQ(refined, 0u);
  }
}

void put_u64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t v) {
  std::memcpy(bytes.data() + at, &v, 8);
}
void put_f64(std::vector<std::uint8_t>& bytes, std::size_t at, double v) {
  std::memcpy(bytes.data() + at, &v, 8);
}

TEST(FootprintRefinement, DirectionsAreCountedWithinTheRecordThatHoldsTheId) {
  // Two records of 64 bytes; id 7 in the first, followed by a direction at
  // 30°; the second record holds a direction at 60° but no id.
  std::vector<std::uint8_t> run(128, 0);
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  put_u64(run, 4, 7);
  put_f64(run, 16, c);
  put_f64(run, 24, s);
  put_f64(run, 64 + 16, s);
  put_f64(run, 64 + 24, c);
  const std::vector<RecordSpan> records = {{7, 0, 64, 0}, {9, 64, 64, 0}};

  FootprintCandidates candidates;
  DirectionMap directions;
  collect_run_directions(run, records, candidates, directions);  // no candidates yet
  EXPECT_TRUE(directions.empty());
  const std::vector<BuildingElement> found = {box(7, 2, 4), box(11, 0.1, 4)};
  candidates.take_new(found);
  ASSERT_EQ(candidates.ids().size(), 1u);  // the thin box does not qualify
  collect_run_directions(run, records, candidates, directions);
  ASSERT_TRUE(directions.contains(7));
  EXPECT_EQ(directions[7], (DirectionHistogram{{3000, 1}}));

  // A run of many records is searched in groups on the pool: every record's
  // direction counts once, whichever group it fell in, added to what the
  // map held.
  std::vector<std::uint8_t> many;
  std::vector<RecordSpan> spans;
  for (std::uint64_t k = 0; k < 1000; ++k) {
    spans.push_back({7, many.size(), 64, 0});
    many.insert(many.end(), run.begin(), run.begin() + 64);
  }
  collect_run_directions(many, spans, candidates, directions);
  EXPECT_EQ(directions[7], (DirectionHistogram{{3000, 1001}}));
}

}  // namespace
}  // namespace quelmar
