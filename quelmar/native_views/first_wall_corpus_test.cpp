// The wall record collectors on real files of both element-id widths.

#include <unordered_set>

#include <gtest/gtest.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_views/first_wall.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

RvtFile open_corpus(const char* name) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  EXPECT_TRUE(file.has_value()) << name;
  return std::move(*file);
}

// Gives the ids in the file's element table as a set, so a collector called with it looks at each
// listed element. A table that cannot be read is recorded as a failure and gives an empty set; the
// collector then returns empty maps, so the tests that expect a refusal fail as well instead of
// passing by accident.
std::unordered_set<std::int64_t> listed_element_ids(const RvtFile& file) {
  auto table = read_element_table(file);
  EXPECT_TRUE(table.has_value());
  return table ? std::unordered_set<std::int64_t>(table->ids.begin(), table->ids.end())
               : std::unordered_set<std::int64_t>{};
}

TEST(FirstWallCorpus, ProjectFromTheMetricTemplateYieldsItsSharedDefinitions) {
  // Revit 2022: 4-byte ids; the project still holds the template's eight
  // shared definitions under their ids, and no wall yet.
  const RvtFile file = open_corpus("2022_ModelCreation.rvt");
  const auto table = quelmar::class_table(file);
  ASSERT_TRUE(table.has_value());
  const auto ids = listed_element_ids(file);
  const auto got = collect_prototype_records(file, ids, table->get(), false);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(got->shared_by_id.size(), 8u);
  // 7 is 1 + 2 + 4: the level has a header, an element and a graphics record.
  EXPECT_EQ(got->kinds_by_id.at(311), 7);
  const std::vector<std::uint8_t>& level = got->shared_by_id.at(kPrototypeLevelId);
  ASSERT_GE(level.size(), 2u);
  // The class tag is the first two bytes of an element record, low byte first, which is why the
  // size is checked before it is read.
  EXPECT_EQ((*table)->class_def(load_u16le(level.data()))->name, "Level");

  // The level record matches itself, and a copy that differs only in the
  // level's name; a body that differs elsewhere does not.
  EXPECT_TRUE(record_matches_after_rename(**table, level, level));
  const RecordEdit rename = rename_record_edit(311, "Уровень 0 (копия)");
  const RecordSpan whole{311, 0, level.size(), 0};
  const auto renamed = apply_object_edits_to_record(**table, level, whole, {&rename});
  ASSERT_TRUE(renamed.has_value()) << renamed.error();
  // Without this check a rename that changed nothing would let the next two expectations pass on
  // equal records.
  EXPECT_NE(*renamed, level);
  EXPECT_TRUE(record_matches_after_rename(**table, level, *renamed));
  // Works in the other direction too, since the name is copied from the second record into the
  // first before the bytes are compared.
  EXPECT_TRUE(record_matches_after_rename(**table, *renamed, level));
  std::vector<std::uint8_t> changed = *renamed;
  changed.back() ^= 1;
  EXPECT_FALSE(record_matches_after_rename(**table, level, changed));
  EXPECT_FALSE(record_matches_after_rename(**table, {}, level));
  // The prototype check refuses: no calibrated template geometry is shipped.
  const auto checked = collect_prototype_records(file, ids, nullptr, true);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(),
            RvtError::malformed("Неизвестная геометрия или состав метрического прототипа."));
}

TEST(FirstWallCorpus, RefusesAProjectThatHasAWall) {
  const RvtFile file = open_corpus("2023_02-03_OfficeLayout.rvt");
  const auto table = quelmar::class_table(file);
  ASSERT_TRUE(table.has_value());
  // The set holds the wall's id and the class table is given; with either one left out there would
  // be no wall test.
  const auto got = collect_prototype_records(file, listed_element_ids(file), table->get(), false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), RvtError::malformed("В проекте уже есть стена."));
}

TEST(FirstWallCorpus, ReadsEightByteIdsAndRefusesFilesWithoutTheTemplateRecords) {
  // Revit 2025: 8-byte ids; element 398 (the template's wall type) is gone.
  const RvtFile file = open_corpus("2025_Roof_Sample.rvt");
  const auto ids = listed_element_ids(file);
  // The null class table leaves the wall test out, so a wall in the file cannot change which
  // refusal is returned.
  const auto refused = collect_prototype_records(file, ids, nullptr, false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            RvtError::malformed("В файле нет общих определений метрического прототипа [398]."));
  // A copy, because the shipped calibration is shared and const. With 398 taken out, seven
  // definitions are left to find, and the same file is accepted.
  PrototypeCalibration without_398 = metric_template_calibration();
  std::erase_if(without_398.shared, [](const SharedDefinition& d) { return d.id == 398; });
  const auto got = collect_prototype_records(file, ids, nullptr, false, without_398);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(got->shared_by_id.size(), 7u);
  EXPECT_EQ(got->kinds_by_id.at(311), 7);

  // Here 311 is a line style and 24 a construction type: other elements
  // under the template's ids.
  const RvtFile other = open_corpus("2023_empty_doc_2023.rvt");
  const auto foreign = collect_prototype_records(other, listed_element_ids(other), nullptr, false);
  ASSERT_FALSE(foreign.has_value());
  // Ids held by an element of another class and ids held by none land in the same list, in
  // ascending order.
  EXPECT_EQ(foreign.error(),
            RvtError::malformed("В файле нет общих определений метрического прототипа [24, 30, "
                                "32, 311, 398, 24925, 86961, 99880]."));
}

TEST(FirstWallCorpus, AnEmptyProjectsPartitionWithoutRecordsIsNotCounted) {
  // Revit 2026 saves an empty project with a second partition of no record.
  const RvtFile file = open_corpus("2026_empty_doc_2026.rvt");
  const auto held = partitions_holding_records(file);
  ASSERT_TRUE(held.has_value()) << held.error().display();
  EXPECT_EQ(*held, std::vector<std::string>{"Partitions/1"});
  const auto table = quelmar::class_table(file);
  ASSERT_TRUE(table.has_value());
  const auto read = collect_prototype_records(file, {}, table->get(), false);
  EXPECT_TRUE(read.has_value()) << read.error().display();
  // Its ids are not the metric template's: 24, 30 and 32 are construction
  // types, 311 and 398 line styles, the rest absent.
  const auto foreign =
      collect_prototype_records(file, listed_element_ids(file), table->get(), false);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error(),
            RvtError::malformed("В файле нет общих определений метрического прототипа [24, 30, "
                                "32, 311, 398, 24925, 86961, 99880]."));
  // A project of one partition gives that one.
  const RvtFile single = open_corpus("2025_empty_doc_2025.rvt");
  const auto one = partitions_holding_records(single);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, std::vector<std::string>{"Partitions/1"});
}

// Finds a wall to test with, so no element id has to be written into the tests. The scan stops at
// the first element record of class SWall, which makes it the first in scan order and not the
// lowest id.
std::optional<std::uint64_t> first_wall_id(const RvtFile& file, const ClassTable& table) {
  const auto wall = table.tag_of("SWall");
  if (!wall) return std::nullopt;
  const unsigned width = element_id_width(table);
  auto outcome = scan_every_partition<std::uint64_t>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width))
          if (span_class_of(table, run.bytes, span) == wall)
            return ScanOutcome<std::uint64_t>::found(span.id);
        return ScanOutcome<std::uint64_t>::not_found();
      },
      true);
  // A failed scan and a scan without a wall both end as no value; the caller asserts on it either
  // way.
  return outcome.is_found() ? std::optional(outcome.value()) : std::nullopt;
}

class HostedWallCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(HostedWallCorpus, CollectsTheThreeRecordsOfAWall) {
  const RvtFile file = open_corpus(GetParam());
  const auto table = quelmar::class_table(file);
  ASSERT_TRUE(table.has_value());
  const auto wall = first_wall_id(file, **table);
  ASSERT_TRUE(wall.has_value());
  const std::uint64_t ids[] = {*wall};
  const auto got = collect_hosted_wall_records(file, **table, ids);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  ASSERT_EQ(got->size(), 3u);
  // The map is ordered by id and then by frame kind, so with one id the header record, kind 101,
  // comes first.
  EXPECT_EQ(got->begin()->first, std::pair(*wall, kPlainFrameKind));
  EXPECT_TRUE(is_wall_class(**table, got->at({*wall, kElementFrameKind}).root()->tag));

  const auto incomplete =
      RvtError::malformed("incomplete native records for a wall and its hosted opening");
  // Records are counted against the length of the list: two entries call for 2 x 3 = 6 records,
  // but one wall has 3, so a repeated id is refused.
  const std::uint64_t twice[] = {*wall, *wall};
  const auto doubled = collect_hosted_wall_records(file, **table, twice);
  ASSERT_FALSE(doubled.has_value());
  EXPECT_EQ(doubled.error(), incomplete);
  // An id that no element of these files has: again 3 records where 6 are needed.
  const std::uint64_t missing[] = {*wall, 99'999'998};
  const auto absent = collect_hosted_wall_records(file, **table, missing);
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(), incomplete);
}

// The test name suffix is the year, the first four characters of the file name. Suffixes must
// differ within a suite, so a second file of the same year would need another naming rule.
INSTANTIATE_TEST_SUITE_P(Files, HostedWallCorpus,
                         ::testing::Values("2023_02-03_OfficeLayout.rvt",
                                           "2024_DeleteWalls2024.rvt"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
}  // namespace quelmar
