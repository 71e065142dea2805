#pragma once

// The property headers the element records of some classes carry: each
// names an element id and its category id. Found by their marker in raw
// bytes, so the building model can classify elements whose records it does
// not decode.
//
// Stored layout, offsets from the marker byte m (little-endian):
//   m − 12: element id (8 bytes, 1 to 99,999,999)
//   m − 4:  header word (2 bytes)
//   m:      0xE5 0x05, then the entry count n (4 bytes, at most 4,000)
//   m + 6:  n entries of 22 bytes: key word (4), value word (8), 6 bytes,
//           tail word (2), 2 bytes
//   m + 6 + 22·n: category id (4 bytes, signed, −3,000,000 to 99,999,999)

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace quelmar {

struct ElementPropEntry {
  std::uint64_t value = 0;
  std::uint32_t key = 0;
  std::uint16_t tail = 0;
  friend bool operator==(const ElementPropEntry&, const ElementPropEntry&) = default;
};

struct ElementPropHeader {
  std::vector<ElementPropEntry> entries;
  std::int64_t element_id = 0;
  std::int32_t category_id = 0;
  std::uint16_t header_word = 0;
  friend bool operator==(const ElementPropHeader&, const ElementPropHeader&) = default;
};

inline constexpr std::uint32_t kMaxElementPropEntries = 4000;

// Every header in byte order; bytes that do not match are skipped. After an
// accepted header the search goes on past its end.
std::vector<ElementPropHeader> scan_element_props(std::span<const std::uint8_t> bytes);

// Adds (element id, category id) of every header whose id is not in `map`
// yet: the first header of an id wins.
void add_element_categories(std::span<const std::uint8_t> bytes,
                            std::map<std::int64_t, std::int32_t>& map);

}  // namespace quelmar
