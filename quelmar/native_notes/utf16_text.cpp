/*
 * Converts text between UTF-16 units and UTF-8 in one pass each way, stopping with no result at
 * the first malformed unit or byte sequence.
 */
#include "quelmar/native_notes/utf16_text.hpp"

#include "quelmar/base/utf8.hpp"
#include "quelmar/base/utf8_check.hpp"

namespace quelmar {

std::optional<std::string> utf16_to_utf8(std::span<const char16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return std::nullopt;
      // The low unit is consumed here, so the loop steps past the pair: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    append_utf8(out, c);
  }
  return out;
}

std::optional<std::u16string> utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      out.push_back(*p++);
      continue;
    }
    const std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) return std::nullopt;
    // The mask keeps the lead byte's payload bits: for C3 A9, n is 2, the mask 0x1F, and 3 << 6 |
    // 0x29 gives U+00E9.
    char32_t c = *p & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace quelmar
