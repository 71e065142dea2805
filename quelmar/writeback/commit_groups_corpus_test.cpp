// A partition holds its records in groups of 101/102/103 runs; the stream
// header counts the header records of the first group (the word at payload
// offset 14), and every later group opens with a count of its own, 30 bytes
// before its first header frame, which a commit that adds or removes header
// records there moves instead. No element the table lists has its records
// in a later group in any real file, so the rule is checked on the stored
// counts of a partition with many groups.

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kFile = "2019_01-Hello-Wall_-Start.rvt";
constexpr const char* kStream = "Partitions/3";
constexpr unsigned kWidth = 4;

struct Group {
  std::size_t first_frame = 0;        // its first header frame
  std::vector<std::uint64_t> header;  // header record ids
};

// The groups of the partition, each from its run of header frames.
std::vector<Group> groups_of(std::span<const std::uint8_t> payload, const PartitionIndex& index) {
  std::vector<Group> out;
  for (std::size_t i = 0; i < index.frames.size();) {
    const std::uint32_t kind = index.frames[i].frame_kind;
    std::size_t j = i;
    std::vector<std::uint8_t> joined;
    for (; j < index.frames.size() && index.frames[j].frame_kind == kind; ++j) {
      if (kind != kPlainFrameKind) continue;
      auto bytes = inflate_partition_frame(payload, index.frames[j], quelmar::max_inflated_bytes);
      EXPECT_TRUE(bytes.has_value());
      if (bytes) joined.insert(joined.end(), bytes->begin(), bytes->end());
    }
    if (kind == kPlainFrameKind) {
      Group g{i, {}};
      for (const RecordSpan& r : scan_plain_records(joined, kWidth)) g.header.push_back(r.id);
      out.push_back(std::move(g));
    }
    i = j;
  }
  return out;
}

TEST(CommitGroups, EveryGroupOfAPartitionCountsItsHeaderRecords) {
  const Bytes input = writeback_testing::read_file(corpus::corpus_file(kFile));
  ASSERT_FALSE(input.empty()) << kFile;
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file.has_value());
  auto payload = file->read_stream_payload(kStream, 1u << 30);
  ASSERT_TRUE(payload.has_value());
  const PartitionIndex index = partition_frames_of(*payload);
  const std::vector<Group> groups = groups_of(*payload, index);
  ASSERT_GE(groups.size(), 3u);
  // The counts as stored: the stream header's for the first group, each
  // later group's own 30 bytes before its first header frame.
  EXPECT_EQ(load_u32le(payload->data() + 14), groups[0].header.size());
  for (std::size_t g = 1; g < groups.size(); ++g) {
    const std::uint64_t h = index.frames[groups[g].first_frame].header_offset;
    EXPECT_EQ(load_u32le(payload->data() + h - 36), 0xFFFF'FFFFu);
    EXPECT_EQ(load_u32le(payload->data() + h - 30), groups[g].header.size()) << "group " << g;
  }
}

}  // namespace
}  // namespace quelmar
