// The calibrated and direct placements along a wall with a witness made by
// hand from a real Revit 2023 project (no witnessed revisions exist): each
// proof of the project against the witness refuses its departure, and a
// direct placement at the low end writes the plan's streams alone.

#include "quelmar/native_openings/opening_placement_along_wall.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_calibration.hpp"
#include "quelmar/native_openings/opening_witness_test_support.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

// Another wall standing for the opening, its records the witnessed ones.
CalibratedOpeningWitness hand_witness() {
  CalibratedOpeningWitness w;
  w.plan.classes = project().classes;
  w.plan.wall_id = project().walls[0];
  w.plan.opening_id = project().walls[1];
  w.plan.symbol_id = project().walls[1] + 1;
  w.plan.new_partition = project().partition;
  w.plan.label = opening_creation_label(false, w.plan.wall_id, w.plan.opening_id);
  for (const auto& [key, body] : project().records)
    if (key.second == w.plan.wall_id || key.second == w.plan.opening_id)
      w.plan.placement_records.emplace(key, body);
  w.base = SharedBytes(project().bytes);
  w.wall_start = 0;
  w.low_position = 0;
  w.high_position = 10;
  return w;
}

void own_directory(CalibratedOpeningWitness& w) {
  for (const char* path : {"Contents", "Global/ElemTable", "Global/Latest"})
    w.plan.stream_writes[path] = stream_of(project().bytes, path);
}

// The project with its partition in the three frames of an opening partition.
Bytes three_frame_project() {
  std::vector<FrameSpec> frames;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
    frames.push_back(
        frame(kind, run_of(project().records, kind, [](std::int64_t) { return true; })));
  return with_streams(project().bytes, {{project().partition, partition_stream(frames)}});
}

std::string placed(const CalibratedOpeningWitness& w, const Bytes& bytes, double distance) {
  auto out = place_native_opening_calibrated(w, bytes, distance);
  return out ? "placed" : out.error().text();
}

TEST(OpeningPlacementAlongWall, TheProjectMustHoldTheWitnessedOpening) {
  ASSERT_GE(project().walls.size(), 2u);
  const CalibratedOpeningWitness bare = hand_witness();
  CalibratedOpeningWitness directory = bare;
  own_directory(directory);
  CalibratedOpeningWitness other_schema = directory;
  other_schema.base = SharedBytes(
      with_streams(project().bytes,
                   {{"Formats/Latest", touched(stream_of(project().bytes, "Formats/Latest"))}}));
  const Bytes laid_out = three_frame_project();
  const struct {
    const char* name;
    const CalibratedOpeningWitness& witness;
    Bytes project;
    std::string refusal;
  } cases[] = {
      {"another release", bare,
       corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt")),
       std::string(kOpeningCreationGate)},
      {"another class schema", other_schema, project().bytes,
       "native opening project class table differs"},
      {"another directory", bare, project().bytes,
       "native opening project directory differs in Contents"},
      {"a partition of other frames", directory, project().bytes,
       "native opening partition layout differs"},
      {"a wall where the opening should stand", directory, laid_out,
       "native opening lacks a wall position"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placed(c.witness, c.project, 5), c.refusal);
  }
  // The witness check itself, on records lacking one of the witnessed.
  RawRecordMap records = project().records;
  records.erase({kPlainFrameKind, bare.plan.wall_id});
  auto t = verify_project_against_witness(bare, records);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().text(), "native opening lacks a wall position");
}

TEST(OpeningPlacementAlongWall, ADirectPlacementWritesThePlanAndMovesOnlyThroughItsChanges) {
  ASSERT_GE(project().walls.size(), 2u);
  CalibratedOpeningWitness w = hand_witness();
  const std::string next = "Partitions/" + std::to_string(project().number + 1);
  w.plan.stream_writes[next] = stream_of(project().bytes, project().partition);
  w.plan.new_partition = next;
  // At the low end: the plan's streams, nothing else.
  auto low = place_native_opening_direct(w, project().bytes, 0);
  ASSERT_TRUE(low.has_value()) << low.error().display();
  EXPECT_EQ(stream_of(low->outcome.bytes, next), stream_of(project().bytes, project().partition));
  EXPECT_EQ(low->outcome.applied, std::vector<std::string>{w.plan.label});
  // Past it, with no witnessed change to move, the move applies nothing.
  auto moved = place_native_opening_direct(w, project().bytes, 5);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().text(), "native opening placement refused: []");
  // A target of another state.
  const Bytes other = with_streams(
      project().bytes, {{"Formats/Latest", touched(stream_of(project().bytes, "Formats/Latest"))}});
  auto refused = place_native_opening_direct(w, other, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "target has a different model state in Formats/Latest");
}

TEST(OpeningPlacementAlongWall, CalibrationPlansEveryRevision) {
  ASSERT_GE(project().walls.size(), 2u);
  const std::int64_t wall = project().walls[0];
  const Bytes before = appended_before(wall);
  const Witness w = appended_witness(before, wall, project().walls[1]);
  const Bytes after = after_bytes(before, w);
  auto witness = calibrate_opening_placement(before, {after, after, after}, false, wall, w.opening);
  ASSERT_FALSE(witness.has_value());
  EXPECT_EQ(witness.error().text(),
            "unexpected native opening category for element " + std::to_string(w.opening));
  auto other = calibrate_opening_placement(before, {before, after, after}, false, wall, w.opening);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().text(), "expected one new hosted opening partition");
}

}  // namespace
}  // namespace quelmar
