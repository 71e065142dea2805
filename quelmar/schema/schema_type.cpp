/*
 * Sorts the bytes after a field name into one SchemaType kind by the code in byte 0 and the word
 * in bytes 1 and 2. The tests run in order and the first match wins; input that passes them all is
 * kept whole as SchemaOpaque.
 */
#include "quelmar/schema/schema_type.hpp"

#include <algorithm>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

// Code 14 is left out because the callers test it separately, with container words of its own.
bool is_list_code(std::uint8_t c) {
  return c == 1 || c == 2 || c == 4 || c == 5 || c == 6 || c == 7 || c == 11 || c == 13;
}

// The first u16-length-prefixed printable text of 3 to 120 bytes holding
// "<" or ":" (a template or qualified C++ type name).
std::optional<std::string> find_type_name(std::span<const std::uint8_t> extra) {
  // The length word may start at any byte, so a failed candidate moves the search on by one: 05 00
  // "A::BC" is found at either parity.
  for (std::size_t i = 0; i + 2 <= extra.size(); ++i) {
    const std::size_t length = load_u16le(extra.data() + i);
    if (length < 3 || length > 120 || i + 2 + length > extra.size()) continue;
    const auto text = extra.subspan(i + 2, length);
    if (!std::all_of(text.begin(), text.end(),
                     [](std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }))
      continue;
    if (std::none_of(text.begin(), text.end(), [](std::uint8_t b) { return b == '<' || b == ':'; }))
      continue;
    return std::string(text.begin(), text.end());
  }
  return std::nullopt;
}

}  // namespace

SchemaType parse_schema_type(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n == 0) return SchemaOpaque{};
  const std::uint8_t c = bytes[0];
  // Missing bytes count as zero, so a lone byte 7 gives w == 0 and becomes an 8-byte scalar.
  const std::uint16_t w = n >= 3 ? load_u16le(bytes.data() + 1) : n == 2 ? bytes[1] : 0;
  // Byte 3 is never part of the extra bytes; with four bytes or fewer they are empty.
  const auto extra = [&] {
    return n > 4 ? std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end())
                 : std::vector<std::uint8_t>();
  };

  if (w == 0) {
    switch (c) {
      case 1: return SchemaScalar{c, 1};
      case 2: return SchemaScalar{c, 2};
      case 3:
      case 4:
      case 5:
      case 6: return SchemaScalar{c, 4};
      case 7:
      case 11: return SchemaScalar{c, 8};
      default: break;
    }
  }
  // Accepts the word in both byte orders: 08 60 00 and 08 00 60.
  if (c == 8 && (w == 0x60 || w == 0x6000)) return SchemaUtf16Text{};
  if (c == 9 && w == 0) return SchemaGuid{};
  if (c == 14 && w == 0) {
    if (n >= 8) {
      const std::uint16_t first = load_u16le(bytes.data() + 4);
      const std::uint16_t second = load_u16le(bytes.data() + 6);
      if (first == 20 && second == 0) return SchemaElementRef{};
      return SchemaClassRef{first, second};
    }
    // With six or seven bytes the second word cannot be read, so the first alone decides; any
    // value but 20 ends as opaque.
    if (n >= 6 && bytes[4] == 20 && bytes[5] == 0) return SchemaElementRef{};
  }
  if (c == 14 && w >= 1 && w <= 3 && n >= 4) return SchemaPointerKind{bytes[1]};
  if ((w == 16 && is_list_code(c)) || (c == 14 && (w == 16 || w == 17)))
    return SchemaList{c, extra()};
  if (w == 80 && is_list_code(c)) return SchemaCompound{{}, std::nullopt, c};
  if (c == 14 && (w == 80 || w == 81)) {
    auto bytes_after = extra();
    // The name is copied out before the bytes are moved into the result.
    auto name = find_type_name(bytes_after);
    return SchemaCompound{std::move(bytes_after), std::move(name), c};
  }
  return SchemaOpaque{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

}  // namespace quelmar
