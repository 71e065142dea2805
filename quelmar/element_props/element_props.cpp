/*
 * Searches raw bytes for a two-byte marker, checks the fields around each hit against fixed ranges
 * and collects the hits that pass. The category map is filled from the same scan, which keeps no
 * state between calls.
 */
#include "quelmar/element_props/element_props.hpp"

#include <algorithm>
#include <cstring>

namespace quelmar {
namespace {

template <class T>
T load(const std::uint8_t* p) {
  // Copied rather than cast because p may have any alignment; the caller must have checked that
  // sizeof(T) bytes are there.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;  // the files are little-endian, as every platform we build for
}

constexpr std::uint8_t kMarker = 0xE5;
constexpr std::uint64_t kMaxElementId = 99'999'999;
constexpr std::int32_t kMinCategoryId = -3'000'000;
constexpr std::int32_t kMaxCategoryId = 99'999'999;
constexpr std::uint64_t kEntryBytes = 22;

}  // namespace

std::vector<ElementPropHeader> scan_element_props(std::span<const std::uint8_t> bytes) {
  std::vector<ElementPropHeader> headers;
  const std::uint64_t length = bytes.size();
  // 12 bytes before the marker plus 6 from the marker through the count; this also keeps length -
  // 6 below from wrapping.
  if (length < 18) return headers;
  std::uint64_t a = 12;
  while (a + 6 <= length) {
    // Searches positions a to length - 6, so the second marker byte and the count can be read
    // without another check.
    const auto* found = static_cast<const std::uint8_t*>(
        std::memchr(bytes.data() + a, kMarker, length - 6 - a + 1));
    if (!found) break;
    const std::uint64_t m = static_cast<std::uint64_t>(found - bytes.data());
    a = m + 1;
    if (bytes[m + 1] != 0x05) continue;
    // The search starts at 12, so m - 12 cannot wrap.
    const std::uint64_t id = load<std::uint64_t>(bytes.data() + m - 12);
    if (id < 1 || id > kMaxElementId) continue;
    const std::uint32_t count = load<std::uint32_t>(bytes.data() + m + 2);
    if (count > kMaxElementPropEntries) continue;
    // With m = 20 and 2 entries the category is at 70 and the header ends at 74.
    const std::uint64_t category_at = m + 6 + kEntryBytes * count;
    const std::uint64_t end = category_at + 4;
    if (end > length) continue;
    const std::int32_t category = load<std::int32_t>(bytes.data() + category_at);
    if (category < kMinCategoryId || category > kMaxCategoryId) continue;
    ElementPropHeader header;
    header.element_id = static_cast<std::int64_t>(id);
    header.category_id = category;
    header.header_word = load<std::uint16_t>(bytes.data() + m - 4);
    header.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* entry = bytes.data() + m + 6 + kEntryBytes * i;
      // The value comes first in the struct but second in the bytes, after the key.
      header.entries.push_back({load<std::uint64_t>(entry + 4), load<std::uint32_t>(entry),
                                load<std::uint16_t>(entry + 18)});
    }
    headers.push_back(std::move(header));
    a = end;
  }
  return headers;
}

void add_element_categories(std::span<const std::uint8_t> bytes,
                            std::map<std::int64_t, std::int32_t>& map) {
  for (const ElementPropHeader& header : scan_element_props(bytes)) {
    map.try_emplace(header.element_id, header.category_id);
  }
}

}  // namespace quelmar
