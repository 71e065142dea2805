// Commit preconditions on small documents built here: what is refused
// before any file is opened or any edit runs.

#include "quelmar/writeback/commit.hpp"

#include <gtest/gtest.h>

#include "quelmar/base/refusable.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

// The edit function returns an empty number list and leaves the record as it is, so a test using
// this edit depends on the checks around it, not on what an edit does.
RecordEdit some_edit() {
  RecordEdit e;
  e.label = "edit";
  e.element_id = 5;
  e.edit_fn = [](const ClassTable&, DecodedRecord&) {
    return NumbersOrRefusal(std::vector<std::uint64_t>{});
  };
  return e;
}

TEST(Commit, PartitionEditsThatAddRecordsAreRefusedBeforeOpening) {
  std::vector<RecordEdit> edits;
  edits.push_back(some_edit());
  edits.push_back(some_edit());
  // Only the second edit asks for a new ID; the first keeps ID 5, so a single such edit must be
  // enough to refuse the whole batch.
  edits.back().new_record_id = 77;
  // The empty byte list is no document either, so getting exactly the record ID message shows that
  // this check comes before opening.
  auto r = apply_partition_record_edits({}, std::move(edits), "Partitions/0");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "partition-specific edits must retain their record IDs");
}

TEST(Commit, AFileWithoutChecksumBlocksIsRefused) {
  cfb::CompoundFileWriter writer(4);
  // A plain gzip "Formats/Latest": the file is not checksum-framed.
  ASSERT_TRUE(
      writer.write_stream("Formats/Latest", testing::gzip_member(testing::random_bytes(70000, 2)))
          .has_value());
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes.has_value());
  std::vector<RecordEdit> edits;
  edits.push_back(some_edit());
  auto r = apply_record_edits_flagged(std::move(*bytes), std::move(edits));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "editing requires a Revit file with CRCFile blocks");
}

TEST(SharedBytesTake, OnlyTheLastHolderTakesTheBytesWithoutACopy) {
  SharedBytes a(std::vector<std::uint8_t>{1, 2, 3});
  const std::uint8_t* stored = a.data();
  {
    // The inner scope ends this second hold on the bytes, which is what lets the later take
    // succeed.
    SharedBytes b = a;
    EXPECT_FALSE(a.try_take());  // b still looks at them
    // A refused take must leave the holder's bytes as they were.
    EXPECT_EQ(a.size(), 3u);
  }
  auto taken = a.try_take();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*taken, (std::vector<std::uint8_t>{1, 2, 3}));
  // Equal contents would also pass after a copy; the same address shows that the buffer itself was
  // handed over.
  EXPECT_EQ(taken->data(), stored);
  EXPECT_TRUE(a.empty());
}

// Only the failure is checked, so the wording of this error can change without breaking the test.
TEST(Commit, BytesThatAreNoDocumentAreRefused) {
  auto r = apply_record_edits_with_ids(std::vector<std::uint8_t>(100, 0x42), {}, {});
  ASSERT_FALSE(r.has_value());
}

}  // namespace
}  // namespace quelmar
