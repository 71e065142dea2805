/*
 * Builds byte buffers with headers at chosen positions and checks what the scan and the category
 * map make of them. One helper writes single little-endian values, growing the buffer as needed,
 * and a second uses it to lay out a whole header and return its end, from which tests place the
 * next header or cut the buffer short.
 */
#include "quelmar/element_props/element_props.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class T>
void put(Bytes& bytes, std::size_t at, T v) {
  // Gaps are filled with 0x33, which is neither marker byte, so filler cannot start a false match.
  if (bytes.size() < at + sizeof v) bytes.resize(at + sizeof v, 0x33);
  // A negative value is sign-extended to 64 bits first, and its low bytes are then the same as its
  // own.
  for (std::size_t i = 0; i < sizeof v; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}

// A header whose marker sits at `m`; returns its end.
std::size_t put_header(Bytes& bytes, std::size_t m, std::uint64_t id, std::uint32_t count,
                       std::int32_t category, std::uint16_t word = 7) {
  // m must be at least 12, or this offset wraps.
  put(bytes, m - 12, id);
  put(bytes, m - 4, word);
  // The two marker bytes are written by index, so the buffer must reach them first.
  bytes.resize(std::max(bytes.size(), m + 6), 0x33);
  bytes[m] = 0xE5;
  bytes[m + 1] = 0x05;
  put(bytes, m + 2, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = m + 6 + 22 * i;
    put(bytes, e, std::uint32_t{100 + i});
    put(bytes, e + 4, std::uint64_t{1000 + i});
    put(bytes, e + 10, std::uint32_t{0});
    put(bytes, e + 14, std::uint16_t{0});
    put(bytes, e + 16, std::uint16_t{0});
    put(bytes, e + 18, std::uint16_t{static_cast<std::uint16_t>(50 + i)});
    put(bytes, e + 20, std::uint16_t{0});
  }
  put(bytes, m + 6 + 22 * count, category);
  return m + 6 + 22 * count + 4;
}

TEST(ScanElementProps, HeadersInByteOrderWithTheirEntries) {
  Bytes bytes(20, 0x33);
  const std::size_t first_end = put_header(bytes, 20, 4711, 2, -2000011, 9);
  // The first header ends at 20 + 6 + 44 + 4 = 74, so the second marker is at 104 and its id
  // starts at 92, clear of the first.
  const std::size_t second = first_end + 30;
  put_header(bytes, second, 99'999'999, 0, 99'999'999);
  const auto headers = scan_element_props(bytes);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].element_id, 4711);
  EXPECT_EQ(headers[0].category_id, -2000011);
  EXPECT_EQ(headers[0].header_word, 9);
  EXPECT_EQ(headers[0].entries, (std::vector<ElementPropEntry>{{1000, 100, 50}, {1001, 101, 51}}));
  EXPECT_EQ(headers[1].element_id, 99'999'999);
  EXPECT_TRUE(headers[1].entries.empty());
}

TEST(ScanElementProps, RejectedHeadersAreSkipped) {
  struct Case {
    const char* name;
    std::uint64_t id;
    std::uint32_t count;
    std::int32_t category;
  };
  const Case cases[] = {
      {"id 0", 0, 1, 5},
      {"id above 99,999,999", 100'000'000, 1, 5},
      {"4,001 entries", 7, 4001, 5},
      {"category below -3,000,000", 7, 1, -3'000'001},
      {"category above 99,999,999", 7, 1, 100'000'000},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    bytes.resize(12, 0);
    const std::size_t end = put_header(bytes, 12, c.id, c.count > 4000 ? 0 : c.count, c.category);
    // The header is written with no entries, then its count is overwritten and the buffer grown to
    // 22 + 88,022 = 88,044 bytes, just what 4,001 entries need. Only the count limit can then
    // reject it, not the length.
    if (c.count > 4000) {
      for (int i = 0; i < 4; ++i) bytes[12 + 2 + i] = static_cast<std::uint8_t>(c.count >> (8 * i));
      bytes.resize(std::max(bytes.size(), end + 22 * 4001), 0);
    }
    EXPECT_TRUE(scan_element_props(bytes).empty()) << c.name;
  }
  // Entries that would run past the end.
  Bytes truncated;
  truncated.resize(12, 0);
  const std::size_t end = put_header(truncated, 12, 7, 3, 5);
  // One byte short of 88 cuts into the category id, the last field.
  truncated.resize(end - 1);
  EXPECT_TRUE(scan_element_props(truncated).empty());
  // A marker closer than 12 bytes to the start is never looked at.
  Bytes early(40, 0);
  early[11] = 0xE5;
  early[12] = 0x05;
  EXPECT_TRUE(scan_element_props(early).empty());
  // 17 bytes is one under the smallest length the scan looks at.
  EXPECT_TRUE(scan_element_props(Bytes(17, 0xE5)).empty());
}

TEST(ScanElementProps, WrongSecondByteResumesOneByteLater) {
  Bytes bytes(12, 0x33);
  put_header(bytes, 13, 8, 0, 3);  // its id overlaps the false marker below
  bytes[12] = 0xE5;                // followed by 0xE5, not 0x05
  // The hit at 12 fails on its second byte, and the search resumes at 13, the real marker;
  // resuming two bytes on would miss it.
  const auto headers = scan_element_props(bytes);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].category_id, 3);
}

TEST(AddElementCategories, FirstHeaderOfAnIdWins) {
  Bytes bytes(12, 0);
  std::size_t end = put_header(bytes, 12, 5, 0, 100);
  // The 12 bytes added put this header's id right at the previous header's end.
  end = put_header(bytes, end + 12, 5, 0, 200);
  put_header(bytes, end + 12, 6, 0, 300);
  // Id 6 is in the map beforehand, so its header's 300 must not replace the 1.
  std::map<std::int64_t, std::int32_t> map{{6, 1}};
  add_element_categories(bytes, map);
  EXPECT_EQ(map, (std::map<std::int64_t, std::int32_t>{{5, 100}, {6, 1}}));
}

}  // namespace
}  // namespace quelmar
