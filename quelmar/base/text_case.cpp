#include "quelmar/base/text_case.hpp"

#include <clocale>
#include <cwctype>
#include <optional>

#include <locale.h>

#include "quelmar/base/utf8.hpp"

namespace quelmar {

namespace {

// The C library knows the case pairs of all of Unicode under a UTF-8
// locale; without one (a stripped system) the Latin-1, Greek and Cyrillic
// blocks are lower-cased by their fixed offsets, which covers the names
// real projects use.
locale_t utf8_locale() {
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return locale;
}

char32_t fallback_lower(char32_t c) {
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

std::optional<char32_t> decode(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += length;
  return c;
}

}  // namespace

std::string lower_case_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const locale_t locale = utf8_locale();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = decode(text, pos);
    if (!c) {
      out += text[start];
      pos = start + 1;
      continue;
    }
    char32_t lower = *c;
    if (lower < 0x80) {
      if (lower >= 'A' && lower <= 'Z') lower += 'a' - 'A';
    } else if (locale) {
      const auto mapped = towlower_l(static_cast<wint_t>(lower), locale);
      // A mapping outside Unicode would be a broken table: keep the letter.
      if (mapped <= 0x10FFFF) lower = static_cast<char32_t>(mapped);
    } else {
      lower = fallback_lower(lower);
    }
    append_utf8(out, lower);
  }
  return out;
}

}  // namespace quelmar
