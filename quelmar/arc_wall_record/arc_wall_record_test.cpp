// The binary wall records of partition streams: found by the wall class's
// tag of the very file, decoded with exact messages.

#include "quelmar/arc_wall_record/arc_wall_record.hpp"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

// The bytes the finder looks at: tag, zero pad, variant.
void put_marker(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t tag) {
  // Writes nothing past at + 17, so a marker can also be put where a whole record would run off
  // the buffer.
  store_u16le(data.data() + at, tag);
  store_u16le(data.data() + at + 2, 0);
  store_u16le(data.data() + at + 16, kArcWallRecordVariant);
}

void put_record(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t tag) {
  put_marker(data, at, tag);
  // The six ends become 1.5, 3, 4.5, 6, 7.5 and 9, all exact in binary, so the decoded values can
  // be compared with `==`.
  for (int i = 0; i < 6; ++i)
    store_u64le(data.data() + at + 18 + 8 * i, std::bit_cast<std::uint64_t>(1.5 * (i + 1)));
  data[at + 114] = 0x7e;
}

TEST(ArcWallRecord, FindsEveryWholeRecordOfTheFilesWallTagAlsoInsideOneAnother) {
  std::vector<std::uint8_t> data(400, 0);
  put_record(data, 10, 401);
  // Its bytes miss the first record's marker at 10 to 13 and 26 to 27, so both stay candidates.
  put_record(data, 14, 401);         // overlaps the first
  put_record(data, 200, 402);        // another build's tag
  // Starts at 286 with 114 bytes left, one fewer than a record needs.
  put_marker(data, 400 - 114, 401);  // does not fit whole
  EXPECT_EQ(find_arc_wall_record_offsets(data, 401), (std::vector<std::uint64_t>{10, 14}));
  EXPECT_EQ(find_arc_wall_record_offsets(data, 402), (std::vector<std::uint64_t>{200}));
  EXPECT_TRUE(find_arc_wall_record_offsets(std::span(data).first(114), 401).empty());
}

TEST(ArcWallRecord, DecodesTheFieldsAndSaysWhyACandidateIsNone) {
  std::vector<std::uint8_t> data(200, 0);
  put_record(data, 0, 402);
  auto r = decode_arc_wall_record(data, 0, 402);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->ends, (std::array<double, 6>{1.5, 3, 4.5, 6, 7.5, 9}));
  EXPECT_EQ(r->last, 0x7e);
  EXPECT_EQ(decode_arc_wall_record(data, 190, 402).error(),
            "ArcWall decode: buffer too short (200 < 305 at offset 190)");
  EXPECT_EQ(decode_arc_wall_record(data, 0, 401).error(),
            "ArcWall decode: expected tag 0x0191, got 0x0192 at offset 0");
  data[2] = 0xab;
  EXPECT_EQ(decode_arc_wall_record(data, 0, 402).error(),
            "ArcWall decode: expected filter_pad 0x0000, got 0x00ab at offset 0");
  // The pad is put back because it is checked before the variant and would hide the next message.
  data[2] = 0;
  // The variant 0x07fa is stored as fa 07; clearing the first byte leaves 0x0700.
  data[16] = 0;
  EXPECT_EQ(decode_arc_wall_record(data, 0, 402).error(),
            "ArcWall decode: expected variant 0x07fa, got 0x0700 at offset 0");
  // Adding 115 to this offset would wrap to 104, which fits in 200 bytes, so the overflow check
  // alone can catch it.
  EXPECT_EQ(decode_arc_wall_record(data, ~std::uint64_t{0} - 10, 402).error(),
            "ArcWall decode: offset overflow at offset 18446744073709551605");
}

}  // namespace
}  // namespace quelmar
