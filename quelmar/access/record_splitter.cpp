/*
 * Walks the list once with a running offset and checks each length against the bytes left before
 * taking a body. One bad record discards the whole result.
 */
#include "quelmar/access/record_splitter.hpp"

#include "quelmar/base/endian.hpp"

namespace quelmar {

namespace {
constexpr std::uint64_t kNoElementId = ~std::uint64_t{0};
constexpr std::uint32_t kListTerminator = 0x7fffffff;
}  // namespace

std::optional<std::vector<SplitRecord>> split_element_records(std::span<const std::uint8_t> buffer,
                                                              bool with_extra_word) {
  const std::uint64_t size = buffer.size();
  if (size < 12) return std::nullopt;
  std::vector<SplitRecord> out;
  std::uint64_t at = 0;
  while (size - at >= 8) {
    const std::uint64_t id = load_u64le(buffer.data() + at);
    if (id == kNoElementId) break;  // stops here, so 8 or more bytes remain
    std::uint64_t p = at + 8 + (with_extra_word ? 4 : 0);
    // Testing p first keeps the unsigned subtraction from wrapping.
    if (p > size || size - p < 4) return std::nullopt;
    const std::uint64_t len = load_u32le(buffer.data() + p);
    p += 4;
    if (len > size - p) return std::nullopt;
    out.push_back({id, buffer.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(len))});
    p += len;
    if (size - p < 4) {
      at = p;
      break;
    }
    if (load_u32le(buffer.data() + p) >= kListTerminator) {
      at = p;  // the terminator is not part of the records
      break;
    }
    at = p + 4;
  }
  // After a terminator, `at` still points to it, so its 4 bytes count as remaining: exactly 4
  // pass, and one more byte makes 5 and fails.
  if (out.empty() || size - at >= 5) return std::nullopt;
  return out;
}

}  // namespace quelmar
