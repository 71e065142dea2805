/*
 * Converts entry names between UTF-8 and UTF-16, upper-cases and orders them, and checks their
 * form. A path goes through split_path, which hands each part to to_utf16 and gives up on the
 * first bad one. compare_upper does no case mapping itself, so names must pass through to_upper
 * before they are compared. The functions share no state.
 */
#include "quelmar/cfb/names.hpp"
#include "quelmar/base/utf8.hpp"

namespace quelmar::cfb::detail {

char16_t upper_unit(char16_t c) {
  // Simple upper-case mapping of the scripts that occur in entry names; code
  // units outside these ranges (and the surrogates) compare as they are.
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  // 0xF7 is the division sign, which sits among the lower-case letters but has no upper case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
    if (c == 0x17F) return u'S';
    // In these two stretches the capitals have odd values, so 0x13A maps to 0x139; elsewhere in
    // the block they are even, so 0x101 maps to 0x100.
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
  }
  // Final sigma is held back because subtracting 0x20 would give 0x3A2, which is no letter; it
  // shares the capital 0x3A3 with ordinary sigma.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
      return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
    if (c == 0x4CF) return 0x4C0;
    return c;
  }
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

std::u16string to_upper(std::u16string_view name) {
  std::u16string out(name);
  // One unit always maps to one unit, so the length that compare_upper looks at first is
  // unchanged.
  for (auto& c : out) c = upper_unit(c);
  return out;
}

std::strong_ordering compare_upper(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] <=> b[i];
  return std::strong_ordering::equal;
}

std::string to_utf8(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(name[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::optional<std::u16string> to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t extra = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F, extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F, extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07, extra = 3;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused here, before the loop below reads its
    // continuation bytes.
    if (i + extra >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past Unicode's end and encoded surrogates. C0 80 decodes to 0
    // with one extra byte, below the minimum of 0x80, so it fails.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

std::optional<std::vector<std::u16string>> split_path(std::string_view path) {
  // Only one leading slash is dropped, so "//a" still starts with an empty name and fails.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::vector<std::u16string> names;
  if (path.empty()) return names;
  while (true) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    // After "a/" the remainder is empty, so a trailing slash ends up here too.
    if (part.empty()) return std::nullopt;
    auto name = to_utf16(part);
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

bool is_valid_name(std::u16string_view name) {
  // split_path does not apply these limits, so a name it returns can still fail here.
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  for (char16_t c : name)
    if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
  return true;
}

}  // namespace quelmar::cfb::detail
