/*
 * Checks which records the two fetchers take from a batch, what they leave in the wanted set and
 * when they report being done. The batches pair a span id with a body whose root names its own id,
 * so both can agree or differ. A last test covers a file without a usable class table.
 */
#include "quelmar/native_views/record_fetchers.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_views/materials.hpp"
#include "quelmar/native_views/native_sheet_test_support.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

// Both id widths: 4 bytes up to 2023, 8 from 2024.
class RecordFetchers : public ::testing::TestWithParam<unsigned> {
 protected:
  SheetSchema s = sheet_schema();
  unsigned width = GetParam();

  // `view` is a mark that survives decoding, by which a test can tell apart two records with the
  // same id.
  Bytes body(std::int64_t root_id, std::int64_t view = 0) {
    return body_of(s.table,
                   element_of(s.table, s.other, root_id, {{"m_ownerDBViewId", int_value(view)}}));
  }
};

TEST_P(RecordFetchers, EmptyWantedSetIsDoneAtOnce) {
  const Bytes batch = batch_of({{7, body(7)}}, width);
  IdSet wanted;
  std::map<std::int64_t, DecodedRecord> records;
  FetchRecordsContext context{width, s.table, wanted, records};
  // The batch does hold a record, so the true result comes from the empty set and not from running
  // out of data.
  EXPECT_TRUE(fetch_decoded_records(context, batch));
  EXPECT_TRUE(records.empty());
}

TEST_P(RecordFetchers, FirstCopyOfAWantedIdIsFetchedAndLeavesTheSet) {
  // The copies of 7 differ in their view, 1 and 2. Finding 1 afterwards shows that the second copy
  // did not replace the first.
  const Bytes batch =
      batch_of({{3, body(3)}, {7, body(7, 1)}, {7, body(7, 2)}, {9, body(9)}}, width);
  IdSet wanted{7, 9};
  std::map<std::int64_t, DecodedRecord> records;
  FetchRecordsContext context{width, s.table, wanted, records};
  EXPECT_TRUE(fetch_decoded_records(context, batch));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(records.contains(3));
  EXPECT_EQ(field_element_id(*records.at(7).root(), "m_ownerDBViewId"), 1);
  EXPECT_TRUE(wanted.empty());
}

TEST_P(RecordFetchers, CopyWhoseRootNamesAnotherIdIsNotFetched) {
  // The span says 7 while the root says 8. The id must stay wanted, since a later batch may hold a
  // matching copy.
  const Bytes batch = batch_of({{7, body(8)}}, width);
  IdSet wanted{7};
  std::map<std::int64_t, DecodedRecord> records;
  FetchRecordsContext context{width, s.table, wanted, records};
  EXPECT_FALSE(fetch_decoded_records(context, batch));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(wanted, IdSet{7});

  // The same `wanted` is used again, which works because the first fetch left 7 in it.
  std::map<std::int64_t, Object> roots;
  FetchRootsContext roots_context{width, wanted, s.table, roots};
  EXPECT_FALSE(fetch_root_objects(roots_context, batch));
  EXPECT_TRUE(roots.empty());
}

TEST_P(RecordFetchers, RootObjectsOfWantedIdsOnly) {
  const Bytes batch = batch_of({{5, body(5, 11)}, {6, body(6)}, {9, body(9, 12)}}, width);
  IdSet wanted{5, 9, 40};
  std::map<std::int64_t, Object> roots;
  FetchRootsContext context{width, wanted, s.table, roots};
  EXPECT_FALSE(fetch_root_objects(context, batch));  // 40 is still wanted
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(field_element_id(roots.at(5), "m_ownerDBViewId"), 11);
  EXPECT_EQ(field_element_id(roots.at(9), "m_ownerDBViewId"), 12);
  EXPECT_EQ(wanted, IdSet{40});
}

TEST(SheetScan, FileWithoutAReadableClassTableGivesEmptyResults) {
  namespace pt = quelmar::partitions_testing;
  pt::FrameSpec frame;
  // The partition itself can be built, but with no class table its bytes cannot be decoded, so
  // both readers must come back empty rather than fail.
  frame.inflated = Bytes(64, 0);
  const std::vector<pt::FrameSpec> frames{frame};
  const std::vector<std::pair<std::string, Bytes>> parts{
      {"Partitions/1", pt::build_partition(frames).payload}};
  const quelmar::RvtFile file = pt::make_file(parts);  // "Formats/Latest" holds no table
  EXPECT_FALSE(prepare_sheet_scan(file).has_value());
  const MaterialFillPatterns found = read_material_fill_patterns(file);
  EXPECT_TRUE(found.materials.empty());
  EXPECT_TRUE(found.fill_patterns.empty());
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RecordFetchers, ::testing::Values(4u, 8u));

}  // namespace
}  // namespace quelmar::native_sheet
