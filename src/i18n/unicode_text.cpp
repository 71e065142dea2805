/*
 * Implements the UTF-8 and Unicode text helpers on top of one strict decoder. Validation, lossy
 * repair, trimming and lower-casing each step through the text with decode_utf8, which moves the
 * position only on success. On failure each caller therefore decides for itself how to go on:
 * stop, replace the byte or keep it.
 */
#include "src/i18n/unicode_text.hpp"
#include "quelmar/base/utf8.hpp"

#include <locale.h>
#include <wctype.h>

namespace dorvek {

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len;
  char32_t c;
  // The smallest code point that needs this length. A smaller result is an overlong form: C0 AF
  // decodes to 2F, below 80, and is refused.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - pos < len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: D0 A1 gives 10 hex, then 10 << 6 | 21 = U+0421.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += len;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!decode_utf8(text, pos)) return false;
  }
  return true;
}

// The qualified name is needed: an unqualified call would find this function and recurse without
// end.
void append_utf8(std::string& out, char32_t c) { quelmar::append_utf8(out, c); }

std::string to_valid_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    if (decode_utf8(text, pos)) {
      out.append(text.substr(start, pos - start));
    } else {
      append_utf8(out, 0xFFFD);
      // Moves on by a single byte, so a cut-off sequence such as E2 82 becomes two replacement
      // characters and valid text right after a bad byte is kept.
      pos = start + 1;
    }
  }
  return out;
}

// U+200B (zero width space) and U+FEFF do not have the property and are not matched.
bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  // ASCII ends, by far the most common, are decided without decoding: the
  // IFC reader trims every one of a file's statements.
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && ascii(text.front()) && ascii(text.back()) &&
      !is_unicode_whitespace(static_cast<unsigned char>(text.front())) &&
      !is_unicode_whitespace(static_cast<unsigned char>(text.back())))
    return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    auto c = decode_utf8(text, next);
    if (!c || !is_unicode_whitespace(*c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Stopping at `begin` makes a text of white space alone end as an empty view.
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    auto c = decode_utf8(text, next);
    // The decoded character must reach exactly to `end`. In "x \x80" the step back lands on the
    // space, which ends one byte early, so the stray byte and the space before it both stay.
    if (!c || next != end || !is_unicode_whitespace(*c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

namespace {

// glibc's built-in C.UTF-8 carries the Unicode case tables, so lower-casing
// does not depend on the user's locale or on the process locale being set.
locale_t utf8_locale() {
  // Created once on first use and kept for the life of the process. It is null if the locale
  // cannot be had; letters beyond ASCII then keep their case.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t locale = utf8_locale();
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    auto c = decode_utf8(text, pos);
    if (!c) {
      out += text[start];
      pos = start + 1;
      continue;
    }
    char32_t lower = *c;
    // ASCII is mapped by arithmetic, which works without the locale and spares the library call.
    if (lower < 0x80) {
      if (lower >= 'A' && lower <= 'Z') lower += 'a' - 'A';
    } else if (locale) {
      lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(*c), locale));
    }
    append_utf8(out, lower);
  }
  return out;
}

}  // namespace dorvek
