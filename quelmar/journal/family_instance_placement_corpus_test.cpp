// New family instances placed from a prototype in real projects: the new
// id enters the element table, its record reads back with the prototype's
// type and the asked-for transform, the prototype and every stream the
// commit did not rewrite stay as they were; prototypes Revit positions, ids that
// are no model element and placements that are no numbers are refused
// with nothing written.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "quelmar/journal/sample_instance_test_support.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Prototypes {
  std::vector<std::int64_t> free;  // pass the move guard
  // One the move guard refuses (hosted, line-based, nested, grouped), with
  // the guard's text.
  std::optional<std::pair<std::int64_t, std::string>> refused;
};

// From the sampled element records, as readers see them (the current copy
// of an element stored twice).
Prototypes find_prototypes(const RvtFile& file, const writeback_testing::SampleRecords& sample) {
  Prototypes out;
  journal_testing::for_each_current_element(
      file, sample, [&](std::int64_t id, const DecodedRecord& d) {
        if (d.field_pointer_targets(0, "m_pInstanceInfo").empty()) return;
        const auto movable = check_instance_movable(*sample.table, d);
        if (movable && out.free.size() < 16) out.free.push_back(id);
        if (!movable && !out.refused) out.refused.emplace(id, movable.error());
      });
  return out;
}

struct Opened {
  Bytes bytes;
  std::optional<RvtFile> file;
  Prototypes prototypes;
};

Opened open(const fs::path& path) {
  Opened o;
  o.bytes = corpus::read_file_bytes(path);
  auto file = RvtFile::open_bytes(Bytes(o.bytes));
  if (!file) return o;
  o.file.emplace(std::move(*file));
  auto sample = writeback_testing::sample_element_records(*o.file, std::uint64_t{1} << 22);
  if (sample) o.prototypes = find_prototypes(*o.file, *sample);
  return o;
}

// The placement reads back as asked, nothing but the rewritten partitions
// and the element table changed, and the prototype kept its place.
void expect_placed(const RvtFile& input, const FamilyInstancePlacement& placement) {
  auto before = read_family_instance(input, placement.prototype);
  ASSERT_TRUE(before) << before.error().display();
  auto next = next_free_element_id(input);
  ASSERT_TRUE(next);
  auto placed = place_family_instance(input, placement);
  if (!placed && placed.error().reason() == RvtErrorReason::NotSupported)
    GTEST_SKIP() << "prototype refused: " << placed.error().display();
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_EQ(placed->placed.id, *next);
  EXPECT_EQ(placed->placed.type_id, before->type_id);

  auto out = RvtFile::open_bytes(Bytes(placed->report.bytes));
  ASSERT_TRUE(out) << out.error().display();
  // Read again on a file of its own: the writer's read-back is not trusted.
  auto again = read_family_instance(*out, *next);
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->type_id, before->type_id);
  journal_testing::expect_moved_and_turned(again->transform, before->transform, placement.offset,
                                           placement.turn);
  auto prototype_after = read_family_instance(*out, placement.prototype);
  ASSERT_TRUE(prototype_after);
  EXPECT_EQ(prototype_after->transform.origin, before->transform.origin);
  EXPECT_EQ(prototype_after->transform.matrix, before->transform.matrix);

  auto table_before = read_element_table(input);
  auto table_after = read_element_table(*out);
  ASSERT_TRUE(table_before && table_after);
  // The table lists the new id besides every old one, and nothing else.
  std::vector<std::int64_t> listed = table_before->ids;
  listed.push_back(*next);
  std::ranges::sort(listed);
  std::vector<std::int64_t> listed_after = table_after->ids;
  std::ranges::sort(listed_after);
  EXPECT_EQ(listed_after, listed);
  std::vector<ContainerEntry> entries;
  for (std::string name : placed->report.streams) {
    auto stream = out->read_stream(name, std::uint64_t{1} << 31);
    ASSERT_TRUE(stream) << name;
    entries.push_back({std::move(name), std::move(*stream), {}, false, {}});
  }
  entries.push_back({kElementTableStream, std::move(table_after->stream), {}, false, {}});
  EXPECT_EQ(first_unexpected_stream(input.compound(), out->compound(), entries), std::nullopt);
}

// Small projects with free-standing furniture, columns or fixtures.
TEST(FamilyInstancePlacement, PlacesATurnedCopyAndRefusesWhatItCannotWrite) {
  bool placed_one = false, refused_guarded = false;
  for (const char* name :
       {"2024_DeleteWalls2024.rvt", "2023_Revit_2023.rvt", "2020_hostedElements.rvt"}) {
    SCOPED_TRACE(name);
    const fs::path path = corpus::corpus_file(name);
    if (!fs::exists(path)) continue;
    Opened o = open(path);
    ASSERT_TRUE(o.file);
    if (!o.prototypes.free.empty()) {
      expect_placed(*o.file, {o.prototypes.free.front(), {3.5, -2.25, 0}, std::numbers::pi / 2});
      // A pure shift keeps the prototype's orientation to the last bit.
      expect_placed(*o.file, {o.prototypes.free.back(), {-1, 0, 0}, 0});
      placed_one = true;
    }
    if (o.prototypes.refused) {
      const auto& [id, why] = *o.prototypes.refused;
      auto refused = place_family_instance(*o.file, {id, {1, 0, 0}, 0});
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().text(), why);
      refused_guarded = true;
    }
    auto not_element = place_family_instance(*o.file, {INT32_MAX - 7, {1, 0, 0}, 0});
    ASSERT_FALSE(not_element);
    EXPECT_EQ(not_element.error().text(),
              "prototype " + std::to_string(INT32_MAX - 7) + " is not a model element");
    if (!o.prototypes.free.empty()) {
      auto nan = place_family_instance(*o.file, {o.prototypes.free.front(), {NAN, 0, 0}, 0});
      ASSERT_FALSE(nan);
      EXPECT_EQ(nan.error().text(), "placement is not finite");
      auto inf = place_family_instance(*o.file, {o.prototypes.free.front(), {0, 0, 0}, INFINITY});
      ASSERT_FALSE(inf);
    }
  }
  EXPECT_TRUE(placed_one);
  EXPECT_TRUE(refused_guarded);
}

std::vector<fs::path> projects_from_2019() {
  std::vector<fs::path> out;
  for (const fs::path& p : corpus::corpus_paths())
    if (p.filename().string() >= "2019" && p.extension() == ".rvt") out.push_back(p);
  return out;
}

class FamilyInstancePlacementCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(FamilyInstancePlacementCorpus, PlacedInstanceReadsBack) {
  Opened o = open(GetParam());
  ASSERT_TRUE(o.file);
  // The first prototype the writer takes: instances whose graphics hold
  // geometry of their own are refused with that reason.
  for (const std::int64_t id : o.prototypes.free) {
    const FamilyInstancePlacement placement{id, {10, 5, 0}, -std::numbers::pi / 6};
    auto trial = place_family_instance(*o.file, placement);
    if (!trial && trial.error().reason() == RvtErrorReason::NotSupported) continue;
    expect_placed(*o.file, placement);
    return;
  }
  GTEST_SKIP() << "no free-standing instance the writer takes in the sample";
}

INSTANTIATE_TEST_SUITE_P(Projects, FamilyInstancePlacementCorpus,
                         ::testing::ValuesIn(projects_from_2019()), [](const auto& info) {
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

}  // namespace
}  // namespace quelmar
