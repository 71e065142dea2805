// Records wanted by id: the first record whose root names the id wins, one
// whose root names another id stays wanted, and the walk's policy decides
// what a partition that does not read means.

#include "quelmar/visitors/wanted_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/value_text.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_fetchers.hpp"
#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

class WantedRecords : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  Bytes run(const std::vector<RecordSpec>& records) { return run_of(records, s.id_width); }
  // Record 11 of the first partition is a copy of element 99 (its root
  // names 99), so 11 is found in the second; 10 is in both, and read from
  // its current copy, the one in the partition with the greatest number.
  RvtFile file() {
    const Bytes first = run({{10, element_body(s.element, 10, 1)},
                             {11, element_body(s.element, 99, 5)},
                             {20, other_body(s.other, 3)}});
    const Bytes second = run({{11, element_body(s.wall, 11, 6)},
                              {10, element_body(s.element, 10, 2)},
                              {12, element_body(s.element, 12, 7, 40)}});
    return file_of({{"Partitions/0", {frame_of(first)}}, {"Partitions/1", {frame_of(second)}}});
  }
};

std::int64_t value_of(const Object& root) {
  return root.field("m_value")->get_if<av::Int>()->value;
}

TEST_P(WantedRecords, TheFirstRecordNamingTheIdWins) {
  const RvtFile f = file();
  auto records = collect_wanted_records(f, s.table, {10, 11, 12, 20, 13});
  ASSERT_TRUE(records.has_value()) << records.error().display();
  // 20's record has no "m_id" and 13 has none: neither is found.
  ASSERT_EQ(records->size(), 3u);
  // A file without BasicFileInfo is searched for copies with the 4-byte ids
  // of the releases before 2024: with 8-byte ids no copy is known, and the
  // first record met counts.
  EXPECT_EQ(value_of(*records->at(10).root()), GetParam() == 4 ? 2 : 1);
  EXPECT_EQ(records->at(11).root()->tag, s.wall);
  EXPECT_EQ(value_of(*records->at(11).root()), 6);
  EXPECT_EQ(value_of(*records->at(12).root()), 7);  // any class, in a family or not

  const auto objects = collect_wanted_objects(f, s.table, {11, 12});
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(value_of(objects.at(11)), 6);
  EXPECT_TRUE(collect_wanted_objects(f, s.table, {}).empty());
}

// The parameters reader and the wanted-records search agree on the copy of
// element 10 (stored in both partitions, not settled by the file): the one
// in the partition with the greatest number, not the first met.
TEST_P(WantedRecords, TheElementRecordFetchTakesTheCopyTheSearchTakes) {
  const RvtFile f = file();
  auto fetched = find_element_record(f, s.table, 10);
  ASSERT_TRUE(fetched.has_value()) << fetched.error().display();
  ASSERT_TRUE(fetched->has_value());
  auto records = collect_wanted_records(f, s.table, {10});
  ASSERT_TRUE(records.has_value()) << records.error().display();
  EXPECT_EQ(value_of(*(*fetched)->root()), value_of(*records->at(10).root()));
  // With 4-byte ids the copies are known (see above).
  if (GetParam() == 4) {
    EXPECT_EQ(value_of(*(*fetched)->root()), 2);
  }
}

TEST_P(WantedRecords, APartitionThatDoesNotReadEndsOnlyTheRecordSearch) {
  const std::vector<partitions_testing::FrameSpec> good = {
      frame_of(run({{10, element_body(s.element, 10, 1)}}))};
  // A frame past the frame limit: the scan refuses the first partition.
  const std::vector<partitions_testing::FrameSpec> large = {
      frame_of(quelmar::testing::random_bytes(200000, 3))};
  const std::pair<std::string, Bytes> parts[] = {
      {"Partitions/0", partitions_testing::build_partition(large).payload},
      {"Partitions/1", partitions_testing::build_partition(good).payload}};
  ReadLimits limits;
  limits.max_stream_bytes = 100;
  limits.max_inflated_bytes = 1000;
  const RvtFile f = partitions_testing::make_file(parts, limits, /*framed=*/false);
  EXPECT_FALSE(collect_wanted_records(f, s.table, {10}).has_value());
  const auto objects = collect_wanted_objects(f, s.table, {10});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(value_of(objects.at(10)), 1);
}

// The project information of this file is stored twice: an empty older
// copy (one object) in Partitions/0, listed first, and the current one in
// Partitions/4. The search takes the current copy, as every reader does.
TEST(WantedRecordsCorpus, AnElementStoredTwiceIsTakenFromItsCurrentCopy) {
  auto file = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-psettings_v20.rvt")));
  if (!file) GTEST_SKIP() << file.error().display();
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  auto records = collect_wanted_records(*file, **classes, {1434});
  ASSERT_TRUE(records.has_value()) << records.error().display();
  ASSERT_TRUE(records->contains(1434));
  auto current = find_element_record(*file, **classes, 1434);
  ASSERT_TRUE(current.has_value() && current->has_value());
  EXPECT_GT(records->at(1434).objects.size(), 1u);
  EXPECT_EQ(to_debug_text(*records->at(1434).root()), to_debug_text(*(*current)->root()));
  const auto objects = collect_wanted_objects(*file, **classes, {1434});
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(to_debug_text(objects.at(1434)), to_debug_text(*(*current)->root()));
}

INSTANTIATE_TEST_SUITE_P(IdWidths, WantedRecords, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
