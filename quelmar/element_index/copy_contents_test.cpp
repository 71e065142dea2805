#include "quelmar/element_index/copy_contents.hpp"

#include <gtest/gtest.h>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::Bytes;
using partitions_testing::FrameSpec;
using partitions_testing::record_body;
using partitions_testing::RecordSpec;

constexpr unsigned kWidth = 4;

// One partition: the three kinds' runs of the given records (the same
// records in every kind), the element run cut into two frames at `cut`
// bytes when it is not 0, so that a record may cross frames.
Bytes partition(const std::vector<RecordSpec>& records, std::size_t cut = 0) {
  std::vector<FrameSpec> frames;
  for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    const Bytes run =
        partitions_testing::record_run(records, kWidth, /*plain=*/kind == kPlainFrameKind);
    if (kind == kElementFrameKind && cut != 0) {
      const std::size_t cuts[] = {cut};
      for (FrameSpec& f : partitions_testing::slice_run(run, cuts, kind))
        frames.push_back(std::move(f));
    } else {
      FrameSpec f;
      f.kind = kind;
      f.inflated = run;
      frames.push_back(std::move(f));
    }
  }
  return partitions_testing::build_partition(frames).payload;
}

TEST(ElementsWithIdenticalCopies, OnlyElementsWhoseEveryCopyIsTheSameBytes) {
  const Bytes same = record_body(40, 30, 1);
  const Bytes older = record_body(40, 30, 2), newer = record_body(40, 31, 3);
  const Bytes long_one = record_body(40, 200, 4);
  // Element 9 is the same in both partitions, 10 changed, 11 the same but
  // crossing two frames in the second partition; 12 is stored once.
  const std::vector<std::pair<std::string, Bytes>> streams = {
      {"Partitions/1", partition({{9, same}, {10, older}, {11, long_one}, {12, same}})},
      {"Partitions/2", partition({{9, same}, {10, newer}, {11, long_one}}, /*cut=*/100)}};
  const RvtFile file = partitions_testing::make_file(streams);
  auto locations = find_record_locations(file, kWidth);
  ASSERT_TRUE(locations.has_value()) << locations.error().display();
  const std::uint64_t ids[] = {9, 10, 11};
  const auto identical = elements_with_identical_copies(file, *locations, ids);
  EXPECT_EQ(identical, (std::unordered_set<std::uint64_t>{9, 11}));
}

TEST(ElementsWithIdenticalCopies, ACopyThatCannotBeReadLeavesItsElementUnproven) {
  const Bytes same = record_body(40, 30, 1);
  const std::vector<std::pair<std::string, Bytes>> streams = {
      {"Partitions/1", partition({{9, same}})}, {"Partitions/2", partition({{9, same}})}};
  const RvtFile file = partitions_testing::make_file(streams);
  auto locations = find_record_locations(file, kWidth);
  ASSERT_TRUE(locations.has_value()) << locations.error().display();
  const std::uint64_t ids[] = {9};
  ASSERT_EQ(elements_with_identical_copies(file, *locations, ids).size(), 1u);
  // Locations that list a copy the partition does not hold (out of date).
  RecordLocations stale = *locations;
  stale.records.push_back({9, kElementFrameKind, 1, 1, 1});
  EXPECT_TRUE(elements_with_identical_copies(file, stale, ids).empty());
  // A segment past the stream's frames.
  stale = *locations;
  for (RecordLocation& r : stale.records) r.first_frame += 10;
  EXPECT_TRUE(elements_with_identical_copies(file, stale, ids).empty());
}

}  // namespace
}  // namespace quelmar
