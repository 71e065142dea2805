// A family instance taken from one real project file into another of the
// same release that holds the instance's family type: the new element reads
// back, from the written bytes and through the geometry extraction, with
// the sample's type, the mapped level and the asked-for placement, nothing
// but the rewritten partition and the element table changed, and an
// independent compound-file reader opens the result. References the other
// project cannot take are refused with nothing written.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/journal/sample_instance_placement.hpp"
#include "quelmar/journal/sample_instance_test_support.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Pair {
  RvtFile sample;
  RvtFile project;
  std::int64_t instance = 0;
};

// The other project: the sample after a save that placed a copy of another
// instance (so that its next free id is not the sample's) and deleted the
// instance to carry, which it holds no more while it still holds its type.
std::optional<Pair> make_pair(const std::string& name) {
  const fs::path path = corpus::corpus_file(name);
  if (!fs::exists(path)) return std::nullopt;
  auto sample = RvtFile::open_bytes(corpus::read_file_bytes(path));
  if (!sample) return std::nullopt;
  const auto instances = journal_testing::placeable_instances(*sample);
  if (instances.empty()) return std::nullopt;
  const std::int64_t carried = instances.front();
  auto copied = place_family_instance(*sample, {instances.back(), {2, 2, 0}, 0});
  if (!copied) return std::nullopt;
  auto deleted = apply_record_edits_with_ids(std::move(copied->report.bytes),
                                             element_delete_edits(carried), {});
  if (!deleted || !deleted->rejected.empty()) return std::nullopt;
  auto project = RvtFile::open_bytes(std::move(deleted->bytes));
  if (!project) return std::nullopt;
  return Pair{std::move(*sample), std::move(*project), carried};
}

TEST(SampleInstancePlacementCorpus, CarriesAnInstanceIntoAnotherProject) {
  int carried = 0;
  for (const char* name : {"2020_revit-elements_v20.rvt", "2023_Revit_2023.rvt",
                           "2021_LittleHouse.rvt", "2024_DeleteWalls2024.rvt"}) {
    SCOPED_TRACE(name);
    auto pair = make_pair(name);
    if (!pair) continue;
    auto geometry_before = extract_file_geometry(pair->sample);
    ASSERT_TRUE(geometry_before) << geometry_before.error().display();
    const ModelGeometry& before = geometry_before->model;
    const auto type = before.type_id_of(pair->instance);
    ASSERT_TRUE(type);
    ASSERT_TRUE(before.infos.contains(pair->instance));
    const std::optional<std::int64_t> level = before.infos.at(pair->instance).level;
    auto sample_reading = read_family_instance(pair->sample, pair->instance);
    ASSERT_TRUE(sample_reading) << sample_reading.error().display();
    auto next = next_free_element_id(pair->project);
    ASSERT_TRUE(next);

    const SampleInstancePlacement placement{
        pair->instance, {4.5, -3.25, 0}, std::numbers::pi / 3, {}};
    auto placed = place_instance_from_sample(pair->sample, pair->project, placement);
    ASSERT_TRUE(placed) << placed.error().display();
    EXPECT_EQ(placed->placed.id, *next);
    // The record's symbol and the catalogue's type (the first named type
    // the element refers to) both stay the sample's.
    EXPECT_EQ(placed->placed.type_id, sample_reading->type_id);
    EXPECT_TRUE(placed->references.contains(sample_reading->type_id));
    if (level) {
      EXPECT_EQ(placed->references.at(*level), *level);
    }

    // Read again on a file of its own, and through the geometry extraction.
    auto out = RvtFile::open_bytes(Bytes(placed->report.bytes));
    ASSERT_TRUE(out) << out.error().display();
    auto again = read_family_instance(*out, *next);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(again->type_id, sample_reading->type_id);
    journal_testing::expect_moved_and_turned(again->transform, sample_reading->transform,
                                             placement.offset, placement.turn);
    auto geometry_after = extract_file_geometry(*out);
    ASSERT_TRUE(geometry_after) << geometry_after.error().display();
    const ModelGeometry& after = geometry_after->model;
    EXPECT_EQ(after.type_id_of(*next), type);
    ASSERT_TRUE(after.infos.contains(*next));
    EXPECT_EQ(after.infos.at(*next).level, level);
    if (before.movable.contains(pair->instance)) {
      ASSERT_TRUE(after.movable.contains(*next));
      const auto& was = before.movable.at(pair->instance);
      const auto& is = after.movable.at(*next);
      EXPECT_NEAR(is[0], was[0] + placement.offset[0], 1e-9);
      EXPECT_NEAR(is[1], was[1] + placement.offset[1], 1e-9);
      EXPECT_NEAR(is[2], was[2], 1e-9);
    }

    // Only the partition written and the element table changed.
    auto table_after = read_element_table(*out);
    ASSERT_TRUE(table_after);
    // Entered as a free instance is: owned by no other element.
    const auto table_entries = table_after->entries();
    const auto entry = std::find_if(table_entries.begin(), table_entries.end(),
                                    [&](const ElementTableEntry& e) { return e.id == *next; });
    ASSERT_NE(entry, table_entries.end());
    EXPECT_EQ(entry->slot, -1);
    std::vector<ContainerEntry> entries;
    for (std::string stream : placed->report.streams) {
      auto bytes = out->read_stream(stream, std::uint64_t{1} << 31);
      ASSERT_TRUE(bytes) << stream;
      entries.push_back({std::move(stream), std::move(*bytes), {}, false, {}});
    }
    entries.push_back({kElementTableStream, std::move(table_after->stream), {}, false, {}});
    EXPECT_EQ(first_unexpected_stream(pair->project.compound(), out->compound(), entries),
              std::nullopt);

    // An independent reader opens what was written.
    testing::TempFolder folder("sample-instance");
    const fs::path written = folder.path / "placed.rvt";
    testing::write_file(written, placed->report.bytes);
    std::string failure;
    const auto streams = testing::olefile_stream_digests(written, failure);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(streams.contains("Global/ElemTable"));

    // The level mapped to another level of the project: the instance stands there.
    for (const std::int64_t other : after.host_level_ids) {
      if (!level || other == *level) continue;
      SampleInstancePlacement moved = placement;
      moved.id_map = {{*level, other}};
      auto on_other = place_instance_from_sample(pair->sample, pair->project, moved);
      ASSERT_TRUE(on_other) << on_other.error().display();
      EXPECT_EQ(on_other->references.at(*level), other);
      auto reopened = RvtFile::open_bytes(std::move(on_other->report.bytes));
      ASSERT_TRUE(reopened);
      auto mapped = extract_file_geometry(*reopened);
      ASSERT_TRUE(mapped);
      ASSERT_TRUE(mapped->model.infos.contains(*next));
      EXPECT_EQ(mapped->model.infos.at(*next).level, other);
      break;
    }

    // A type mapped to an element of another class is refused, naming it.
    if (level) {
      SampleInstancePlacement wrong = placement;
      wrong.id_map = {{sample_reading->type_id, *level}};
      auto refused = place_instance_from_sample(pair->sample, pair->project, wrong);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().reason(), RvtErrorReason::Refused);
      EXPECT_NE(
          refused.error().text().find("sample element " + std::to_string(sample_reading->type_id)),
          std::string::npos)
          << refused.error().text();
      EXPECT_NE(refused.error().text().find("which is no"), std::string::npos);
    }
    ++carried;
  }
  EXPECT_GE(carried, 2);
}

// Two projects that never shared the family: its type has no counterpart
// in the other file, and the refusal says which element that is. A project
// of another release has another schema.
TEST(SampleInstancePlacementCorpus, RefusesReferencesTheOtherProjectCannotTake) {
  const fs::path beams = corpus::corpus_file("2023_BeamsCols.rvt");
  const fs::path adaptive = corpus::corpus_file("2023_AdaptiveComponent.rvt");
  const fs::path later = corpus::corpus_file("2024_DeleteWalls2024.rvt");
  if (!fs::exists(beams) || !fs::exists(adaptive) || !fs::exists(later)) GTEST_SKIP();
  auto sample = RvtFile::open_bytes(corpus::read_file_bytes(beams));
  auto project = RvtFile::open_bytes(corpus::read_file_bytes(adaptive));
  auto other_release = RvtFile::open_bytes(corpus::read_file_bytes(later));
  ASSERT_TRUE(sample && project && other_release);
  const auto instances = journal_testing::placeable_instances(*sample);
  ASSERT_FALSE(instances.empty());

  auto refused =
      place_instance_from_sample(*sample, *project, {instances.front(), {1, 1, 0}, 0, {}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason(), RvtErrorReason::Refused);
  const std::string& why = refused.error().text();
  EXPECT_NE(why.find("has no counterpart in this project"), std::string::npos) << why;
  EXPECT_TRUE(why.find("(FamilySymbol)") != std::string::npos ||
              why.find("(Family)") != std::string::npos)
      << why;

  auto schema =
      place_instance_from_sample(*sample, *other_release, {instances.front(), {1, 1, 0}, 0, {}});
  ASSERT_FALSE(schema);
  EXPECT_EQ(schema.error().text(),
            "the sample's schema differs from this project's (Formats/Latest)");

  auto nan = place_instance_from_sample(*sample, *project, {instances.front(), {NAN, 0, 0}, 0, {}});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().text(), "placement is not finite");
}

}  // namespace
}  // namespace quelmar
