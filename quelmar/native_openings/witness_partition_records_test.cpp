// The strict frame reader of witness partitions and the partition numbers
// of stream names.

#include "quelmar/native_openings/witness_partition_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::Bytes;

// The accepted spellings "+7" and "07" both give 7, so different paths can share a number.
// 4294967296 is one past the largest 32-bit value and must give none instead of wrapping to 0.
TEST(StreamPartitionNumber, ReadsOnlyUnsigned32BitNumbers) {
  const struct {
    const char* path;
    std::optional<std::uint32_t> number;
  } cases[] = {
      {"Partitions/7", 7},
      {"Partitions/+7", 7},
      {"Partitions/07", 7},
      {"Partitions/4294967295", 4294967295u},
      {"Partitions/4294967296", std::nullopt},
      {"Partitions/-1", std::nullopt},
      {"Partitions/-0", std::nullopt},
      {"Partitions/+", std::nullopt},
      {"Partitions/", std::nullopt},
      {"Partitions/7a", std::nullopt},
      {"Global/7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stream_partition_number(c.path), c.number) << c.path;
}

// A one-frame partition of these records (4-byte ids) and what reading
// that frame gives.
RvtResult<RawRecordMap> read_one_frame(std::uint32_t kind, const Bytes& inflated,
                                       RawRecordMap records = {}) {
  partitions_testing::FrameSpec frame;
  frame.kind = kind;
  frame.inflated = inflated;
  // The frame is built as a real partition payload and found again through its index, so the
  // reader is tested together with inflation.
  const auto built = partitions_testing::build_partition(std::span(&frame, 1));
  const PartitionIndex index = partition_frames_of(built.payload);
  // A fatal gtest assertion can't be used here, as it returns void and this function returns a
  // result.
  EXPECT_EQ(index.frames.size(), 1u);
  if (auto read = read_frame_records(built.payload, index.frames.at(0), 1 << 20, records); !read)
    return fail(read.error());
  return records;
}

// The kind decides between the plain and the checked layout, and the end record is added even when
// there are no records, which makes the smallest readable frame.
Bytes run(std::uint32_t kind, std::initializer_list<std::pair<std::uint64_t, Bytes>> records) {
  Bytes out;
  for (const auto& [id, body] : records) append_record(out, id, body, 4, kind == kPlainFrameKind);
  append_end_record(out, 4, kind == kPlainFrameKind);
  return out;
}

TEST(ReadFrameRecords, TakesOnlyFramesOfBackToBackCheckedRecords) {
  const Bytes a = {0x20, 0x00, 1, 2, 3};
  const Bytes b = {0x21, 0x00, 9, 9};
  const std::string duplicate = "invalid or duplicate native opening partition record";
  const std::string trailer = "unexpected native opening record frame trailer";
  struct Case {
    const char* name;
    std::uint32_t kind;
    Bytes inflated;
    std::string refusal;  // empty: read
    std::size_t records = 0;
  };
  Bytes checked = run(kElementFrameKind, {{5, a}, {6, b}});
  Bytes bad_word = checked;
  // The word comes right after the 4-byte id, so index 4 is its first byte. The addition changes
  // the byte even if it wraps, and the body stays intact, so the mismatch alone causes the
  // refusal.
  bad_word[4] += 1;  // the first record's check word
  Bytes extra = run(kGraphicsFrameKind, {{5, a}});
  // The remainder is then 17 bytes against an end record of 16.
  extra.push_back(0);
  Bytes gap = run(kPlainFrameKind, {{5, a}});
  // The shifted bytes no longer read as a record: the length would come out as 0x500, far beyond
  // the frame. With no span found, the whole frame is compared with the end record, which is why
  // the trailer text is expected and not the record text.
  gap.insert(gap.begin(), 0);
  const Case cases[] = {
      {"two checked records", kElementFrameKind, checked, "", 2},
      {"two plain records", kPlainFrameKind, run(kPlainFrameKind, {{5, a}, {6, b}}), "", 2},
      {"only the end record", kGraphicsFrameKind, run(kGraphicsFrameKind, {}), "", 0},
      {"a check word off by one", kElementFrameKind, bad_word, duplicate},
      {"one id twice", kElementFrameKind, run(kElementFrameKind, {{5, a}, {5, b}}), duplicate},
      {"a byte after the end record", kGraphicsFrameKind, extra, trailer},
      {"a byte before the first record", kPlainFrameKind, gap, trailer},
      {"no end record", kPlainFrameKind, Bytes(checked.begin(), checked.end() - 12), trailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_one_frame(c.kind, c.inflated);
    if (c.refusal.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().display();
      // A count of 0 is a real expectation for the frame with just an end record; in the refused
      // rows the field is not looked at.
      EXPECT_EQ(read->size(), c.records);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().text(), c.refusal);
    }
  }
  // A key the map holds already, from another frame.
  RawRecordMap held{{{kElementFrameKind, 6}, b}};
  // The frame's first record, id 5, is new and its second, id 6, collides, so this exercises the
  // lookup in the map and not the one within the frame.
  auto again = read_one_frame(kElementFrameKind, checked, held);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), duplicate);
  // The records are the bodies, keyed by kind and id.
  auto read = read_one_frame(kElementFrameKind, checked);
  ASSERT_TRUE(read.has_value());
  // The body comes back with its two leading tag bytes, which decode_opening_record needs.
  EXPECT_EQ(read->at({kElementFrameKind, 5}), a);
  EXPECT_EQ(read->at({kElementFrameKind, 6}), b);
}

}  // namespace
}  // namespace quelmar
