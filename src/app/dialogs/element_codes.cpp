#include "src/app/dialogs/element_codes.hpp"

#include <charconv>
#include <optional>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

std::optional<std::int64_t> code_value(std::string_view piece) {
  while (!piece.empty() && piece.front() == '#') piece.remove_prefix(1);
  // from_chars takes a "-" but not a "+"; a sign alone is no number.
  std::string_view digits = piece;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  if (piece.front() == '+') piece.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

}  // namespace

ElementCodes parse_element_codes(std::string_view text) {
  ElementCodes codes;
  const auto take = [&codes](std::string_view piece) {
    if (piece.empty()) return;
    if (const std::optional<std::int64_t> id = code_value(piece))
      codes.ids.insert(*id);
    else
      ++codes.invalid;
  };
  // Separators are ',' ';' and white space; each cuts, empty pieces are skipped.
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t here = at;
    bool separator = text[at] == ',' || text[at] == ';';
    if (separator) {
      ++at;
    } else if (const std::optional<char32_t> c = decode_utf8(text, at)) {
      separator = is_unicode_whitespace(*c);
    } else {
      at = here + 1;  // a malformed byte is part of an invalid code
    }
    if (!separator) continue;
    take(text.substr(start, here - start));
    start = at;
  }
  take(text.substr(start));
  return codes;
}

}  // namespace dorvek
