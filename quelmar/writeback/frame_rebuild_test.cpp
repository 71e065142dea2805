// Rebuilt partition frames keep the stored frame's header words, gzip
// header and trailer tags, and are only accepted when the partition reader
// reads them back to the new bytes.

#include "quelmar/writeback/frame_rebuild.hpp"

#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar {
namespace {

using partitions_testing::build_partition;
using partitions_testing::FrameSpec;
using Bytes = std::vector<std::uint8_t>;

struct Built {
  Bytes payload;
  PartitionFrame frame;
};

Built one_frame(const Bytes& inflated, bool trailer, bool partial_flush = false) {
  FrameSpec spec;
  spec.inflated = inflated;
  spec.trailer = trailer;
  spec.partial_flush = partial_flush;
  spec.tag_a = 0x0E47;
  spec.tag_b = 0x0E4E;
  spec.records_len = 777;
  const FrameSpec specs[] = {spec};
  Built b{build_partition(specs).payload, {}};
  const auto index = partition_frames_of(b.payload);
  EXPECT_EQ(index.frames.size(), 1u);
  b.frame = index.frames.at(0);
  return b;
}

// The rebuilt frame spliced into the stream in place of the stored one.
Bytes splice(const Built& b, const Bytes& frame) {
  Bytes out(b.payload.begin(), b.payload.begin() + b.frame.header_offset);
  out.insert(out.end(), frame.begin(), frame.end());
  out.insert(out.end(), b.payload.begin() + b.frame.member_offset + b.frame.stored_len,
             b.payload.end());
  return out;
}

TEST(RebuildPartitionFrame, ReadsBackAndKeepsWhatIsNotALengthOrChecksum) {
  const Bytes inflated = testing::random_bytes(5000, 3);
  for (const bool trailer : {true, false}) {
    const Built b = one_frame(inflated, trailer);
    Bytes grown = inflated;
    grown.insert(grown.end(), 100, 0x5a);
    for (const Bytes* bytes : {&inflated, static_cast<const Bytes*>(&grown)}) {
      auto frame = rebuild_partition_frame(b.payload, b.frame, *bytes, 777, kWritebackDeflateLevel);
      ASSERT_TRUE(frame.has_value()) << frame.error().display();
      const Bytes stream = splice(b, *frame);
      const auto index = partition_frames_of(stream);
      ASSERT_EQ(index.frames.size(), 1u);
      const PartitionFrame& got = index.frames[0];
      EXPECT_EQ(got.records_len, 777u);
      EXPECT_EQ(got.frame_kind, b.frame.frame_kind);
      EXPECT_EQ(got.tag_a, trailer ? 0x0E47 : load_u16le(frame->data() + frame->size() - 8));
      // Time stamp, extra flags and operating system of the stored header.
      EXPECT_TRUE(std::equal(frame->begin() + 16, frame->begin() + 26,
                             b.payload.begin() + b.frame.member_offset));
      const auto back = try_inflate_partition_frame(stream, got);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, *bytes);
      EXPECT_EQ(load_u32le(frame->data() + frame->size() - (trailer ? 12 : 4)), bytes->size());
    }
  }
}

// A caller that inflates the frame from the document it writes gets the
// same frame; the header words are still checked when it is built.
TEST(RebuildPartitionFrame, AnInflationLeftToTheCallerBuildsTheSameFrame) {
  const Bytes inflated = testing::random_bytes(5000, 3);
  const Built b = one_frame(inflated, true);
  auto here = rebuild_partition_frame(b.payload, b.frame, inflated, 777, kWritebackDeflateLevel);
  auto by_caller = rebuild_partition_frame(b.payload, b.frame, inflated, 777,
                                           kWritebackDeflateLevel, FrameInflateCheck::ByCaller);
  ASSERT_TRUE(here.has_value() && by_caller.has_value());
  EXPECT_EQ(*by_caller, *here);
}

// Records added at the end of a frame whose member closes as Revit's do
// keep the stored deflate data before them, and the frame reads back whole
// (here, or by a caller that inflates it); a frame closed another way is
// deflated whole and reads back the same.
TEST(RebuildPartitionFrame, BytesAddedAtTheEndKeepTheStoredDeflateData) {
  Bytes inflated;
  for (std::uint32_t i = 0; inflated.size() < 60'000; ++i) {
    const std::string text = "record " + std::to_string(i % 97) + ";";
    inflated.insert(inflated.end(), text.begin(), text.end());
  }
  Bytes grown = inflated;
  const Bytes added = testing::random_bytes(700, 8);
  grown.insert(grown.end(), added.begin(), added.end());
  for (const bool partial_flush : {true, false}) {
    for (const auto check : {FrameInflateCheck::Here, FrameInflateCheck::ByCaller}) {
      SCOPED_TRACE(partial_flush ? "closed by a partial flush" : "closed by a finish alone");
      const Built b = one_frame(inflated, true, partial_flush);
      auto frame = rebuild_partition_frame(b.payload, b.frame, grown, 777, kWritebackDeflateLevel,
                                           check, inflated.size());
      ASSERT_TRUE(frame.has_value()) << frame.error().display();
      const Bytes stream = splice(b, *frame);
      const auto index = partition_frames_of(stream);
      ASSERT_EQ(index.frames.size(), 1u);
      const auto back = try_inflate_partition_frame(stream, index.frames[0]);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, grown);
      const auto data_from = b.frame.member_offset + 10;
      const auto stored_data = std::span<const std::uint8_t>(b.payload).subspan(
          data_from, frame_member_len(b.payload, b.frame) - 18);
      const auto end = raw_deflate_data_end_bit(stored_data);
      ASSERT_EQ(end.has_value(), partial_flush);
      if (partial_flush) {
        EXPECT_TRUE(
            std::equal(stored_data.begin(), stored_data.begin() + *end / 8, frame->begin() + 26))
            << "the stored deflate data stays before the added bytes";
      }
    }
  }
}

TEST(RebuildPartitionFrame, RefusesAStoredMemberWithHeaderFlags) {
  Built b = one_frame(testing::random_bytes(300, 4), true);
  b.payload[b.frame.member_offset + 3] = 0x08;  // FNAME
  auto frame = rebuild_partition_frame(b.payload, b.frame, testing::random_bytes(300, 5), 0, 3);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().text(), "frame gzip header with flags");
}

TEST(RebuildPartitionFrame, EveryLevelReadsBack) {
  const Bytes inflated = testing::random_bytes(20000, 6);
  const Built b = one_frame(inflated, true);
  for (int level = 0; level <= 9; ++level) {
    auto frame = rebuild_partition_frame(b.payload, b.frame, inflated, 777, level);
    ASSERT_TRUE(frame.has_value()) << level;
  }
}

TEST(RawDeflate, RoundTripsAndBoundsTheInflatedSize) {
  const Bytes data = testing::random_bytes(100000, 8);
  auto packed = raw_deflate(data, 3);
  ASSERT_TRUE(packed.has_value());
  auto back = raw_inflate(*packed, data.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->bytes, data);
  EXPECT_EQ(back->consumed, packed->size());
  EXPECT_FALSE(raw_inflate(*packed, data.size() - 1).has_value());
  EXPECT_FALSE(
      raw_inflate(std::span<const std::uint8_t>(*packed).first(packed->size() / 2), data.size())
          .has_value());
}

}  // namespace
}  // namespace quelmar
