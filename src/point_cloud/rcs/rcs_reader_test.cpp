// Scans from the fixture writer, which follows the layout the reader
// documents: these check our reading of that layout, not real scanner files.

#include "src/point_cloud/rcs/rcs_reader.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/point_cloud/rcs/rcs_fixture.hpp"

namespace dorvek::rcs {
namespace {

using test::RcsFixture;

// Serves a string as the source, with one position that read_exact advances and seek sets. A
// failed read leaves the position and the output untouched.
class MemorySource final : public RcsSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::expected<void, std::string> read_exact(std::uint8_t* out, std::size_t size) override {
    // Testing at_ first keeps the subtraction from wrapping after a seek past the end. Such a seek
    // succeeds; the read that follows it fails.
    if (at_ > bytes_.size() || bytes_.size() - at_ < size)
      return std::unexpected(std::string("failed to fill whole buffer"));
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return {};
  }
  std::expected<void, std::string> seek(std::uint64_t offset) override {
    at_ = offset;
    return {};
  }
  std::uint64_t length() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::uint64_t at_ = 0;
};

// Collects the points of a fixed list of ranges. On failure it returns those that arrived before
// it and sets *error; with a null error the failure passes silently, so the caller has to check
// the number of points.
std::vector<RcsPoint> read_ranges(const RcsReader& reader,
                                  std::vector<std::array<std::uint64_t, 2>> ranges,
                                  std::string* error = nullptr) {
  std::vector<RcsPoint> out;
  std::size_t next = 0;
  auto r = read_point_ranges(
      reader,
      [&]() -> std::optional<std::array<std::uint64_t, 2>> {
        if (next == ranges.size()) return std::nullopt;
        return ranges[next++];
      },
      [&](const RcsPoint& p) -> std::expected<void, RcsError> {
        out.push_back(p);
        return {};
      });
  if (!r && error) *error = r.error().text;
  return out;
}

// Three voxels of five points, so point n lies in voxel n / 5. Voxel 1 gets 40 bytes ahead of its
// 80 bytes of points and an id_count above 16; the last point gets the largest 18-bit step count.
TEST(RcsReaderTest, PointsDecodeInDirectoryOrderFromTheirVoxelsCorner) {
  RcsFixture f;
  f.voxels = test::voxels_of(3, 5);
  f.voxels[1].extra_bytes = 40;  // points at the payload's end
  f.voxels[1].id_count = 40;
  f.voxels[2].points[4].qx = 262'143;
  MemorySource source(f.bytes());
  auto reader = open_rcs(source);
  ASSERT_TRUE(reader) << reader.error().text;
  EXPECT_EQ(reader->header.origin[1], 20.0);
  EXPECT_EQ(reader->header.text, "fixture scan");
  EXPECT_EQ(reader->points(), 15u);
  ASSERT_EQ(reader->voxels.size(), 3u);
  EXPECT_EQ(reader->voxels[1].ids.size(), 16u) << "ids past the sixteenth are not read";
  EXPECT_EQ(reader->voxels[2].payload_start, reader->voxels[1].payload_start + 40 + 80);
  auto all = read_ranges(*reader, {{0, 15}});
  ASSERT_EQ(all.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_DOUBLE_EQ(all[i].y, 0.0) << i;
    EXPECT_EQ(all[i].colour[0], i % 5) << i;
    EXPECT_EQ(all[i].colour[2], i / 5) << i;
    EXPECT_EQ(all[i].value10, 0x2AB);
  }
  // Point 6, the second of voxel 1, lies one step of 0.001 past point 5. Point 14 shows that all
  // 18 bits of a coordinate come through.
  EXPECT_DOUBLE_EQ(all[6].x, 1.001);
  EXPECT_DOUBLE_EQ(all[14].x, 2.0 + 262.143);
  // A range across voxel borders, and one that ends at the last point.
  auto some = read_ranges(*reader, {{4, 11}, {11, 11}, {14, 15}});
  // Seven points from 4..11, none from the empty 11..11 and one from 14..15. Index 1 is point 5,
  // the first of voxel 1, and index 6 is point 10, the first of voxel 2.
  ASSERT_EQ(some.size(), 8u);
  EXPECT_DOUBLE_EQ(some[0].x, 0.004);
  EXPECT_DOUBLE_EQ(some[1].x, 1.0);
  EXPECT_DOUBLE_EQ(some[6].x, 2.0);
  std::string error;
  // One past the 15 points there are: the range is refused whole, not cut to fit.
  read_ranges(*reader, {{10, 16}}, &error);
  EXPECT_EQ(error, "Corrupted RCS data: Point range 10..16 is outside the voxel directory");
}

// A directory count of 0 is valid: cumulative stays empty and points() falls back to 0.
TEST(RcsReaderTest, AScanWithoutVoxelsOpensEmpty) {
  RcsFixture f;
  MemorySource source(f.bytes());
  auto reader = open_rcs(source);
  ASSERT_TRUE(reader) << reader.error().text;
  EXPECT_EQ(reader->points(), 0u);
}

// Each case changes one thing in a scan of two voxels with three points each. It expects the full
// message, which also pins down which check answers.
TEST(RcsReaderTest, DamagedScansAreRefusedWithTheirFault) {
  const auto base = [] {
    RcsFixture f;
    f.voxels = test::voxels_of(2, 3);
    return f;
  };
  auto spoil = [](std::string bytes, auto change) {
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  RcsFixture v31 = base();
  v31.minor = 1;
  RcsFixture duplicate = base();
  // The repeated id is refused before this entry's own offset and size are looked at.
  duplicate.extra_chunks = {{1, 301, 0}};
  RcsFixture overlap = base();
  overlap.payload_size_change = 8;
  RcsFixture short_voxel = base();
  RcsFixture rotated = base();
  rotated.origin[0] = std::numeric_limits<double>::infinity();
  const std::string good = base().bytes();
  // Takes the directory's offset from the chunk table. The record of voxel i then begins at dir_at
  // + 8 + 368 * i, past the count.
  const std::size_t dir_at = [&] {
    std::uint64_t v;
    std::memcpy(&v, good.data() + RcsFixture::kDirOffset, 8);
    return static_cast<std::size_t>(v);
  }();
  // Byte 325 is 301 + 24, the id of the second chunk entry. Offset 104 in a voxel record is
  // byte_size: 47 is one less than the 3 × 16 = 48 bytes voxel 0 needs, while 64 is enough for
  // voxel 1 but runs past the chunk. Offset 0 is the first box's smallest x, which 1e9 lifts above
  // its largest.
  const Case cases[] = {
      {"bad magic", spoil(good, [](std::string& b) { b[4] = 'X'; }),
       std::string("Invalid RCS magic: ADOCX\0\0\0", 27)},
      {"version 3.1", v31.bytes(), "Unsupported RCS version: 3.1"},
      {"4097 chunks",
       spoil(good,
             [](std::string& b) {
               RcsFixture::put<std::uint32_t>(b, RcsFixture::kChunkCount, 4097);
             }),
       "Invalid RCS header: Excessive chunk count (>4096)"},
      {"a short header", good.substr(0, 200), "I/O error: failed to fill whole buffer"},
      {"a duplicate chunk id", duplicate.bytes(), "Corrupted RCS data: Duplicate chunk 1"},
      {"no voxel directory",
       spoil(good, [](std::string& b) { RcsFixture::put<std::uint64_t>(b, 325, 9); }),
       "Required chunk id=2 not found in RCS table"},
      {"a payload chunk one byte past the file",
       spoil(good,
             [](std::string& b) {
               // The payload starts at 349, after two table entries (301 + 2 × 24). A size of
               // b.size() - 349 would end exactly with the file, and the extra 1 goes past it.
               RcsFixture::put<std::uint64_t>(b, RcsFixture::kPayloadSize, b.size() - 349 + 1);
             }),
       "Corrupted RCS data: Chunk 1 lies outside the file"},
      {"overlapping chunks", overlap.bytes(), "Invalid RCS header: Point and voxel chunks overlap"},
      {"a voxel smaller than its points",
       spoil(good,
             [&](std::string& b) { RcsFixture::put<std::uint32_t>(b, dir_at + 8 + 104, 47); }),
       "Corrupted RCS data: Voxel 0: byte_size (47) < points size (48)"},
      {"a voxel past the payload",
       spoil(
           good,
           [&](std::string& b) { RcsFixture::put<std::uint32_t>(b, dir_at + 8 + 368 + 104, 64); }),
       "Corrupted RCS data: Voxel 1 exceeds the point payload chunk"},
      {"a voxel with inverted bounds",
       spoil(good, [&](std::string& b) { RcsFixture::put<double>(b, dir_at + 8 + 368, 1e9); }),
       "Corrupted RCS data: Voxel 1 has invalid bounds"},
      {"more voxels than the directory holds",
       spoil(good, [&](std::string& b) { RcsFixture::put<std::uint64_t>(b, dir_at, 3); }),
       "Invalid RCS header: Voxel count exceeds directory bounds"},
      {"an origin that is not finite", rotated.bytes(),
       "Invalid RCS header: Invalid scan bounds or transform"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    auto reader = open_rcs(source);
    // Has to stop the test, since error() on a reader that opened would be undefined.
    ASSERT_FALSE(reader) << c.what;
    EXPECT_EQ(reader.error().text, c.error) << c.what;
  }
}

}  // namespace
}  // namespace dorvek::rcs
