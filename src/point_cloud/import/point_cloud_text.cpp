/*
 * Cuts text into fields and pieces without copying: the results are views into the caller's text,
 * which must outlive them. next_point_field keeps its position in the caller's own view,
 * ListItemSplitter keeps it in its members, and npy_header_value is a single search without state.
 */
#include "src/point_cloud/import/point_cloud_text.hpp"

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

bool is_point_separator(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',' || c == ';';
}

}  // namespace

std::optional<std::string_view> next_point_field(std::string_view& rest) {
  std::size_t start = 0;
  while (start < rest.size() && is_point_separator(rest[start])) ++start;
  if (start == rest.size()) {
    rest = {};
    return std::nullopt;
  }
  std::size_t end = start;
  while (end < rest.size() && !is_point_separator(rest[end])) ++end;
  std::string_view field = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return field;
}

std::optional<std::string_view> ListItemSplitter::next() {
  while (!done_) {
    std::size_t cut = rest_.find(separator_);
    std::string_view piece = rest_.substr(0, cut);
    if (cut == std::string_view::npos) {
      // The piece after the last separator is still to be returned, so the end is just marked here
      // and a later call stops.
      done_ = true;
    } else {
      rest_.remove_prefix(cut + 1);
    }
    piece = trim_unicode_whitespace(piece);
    if (!piece.empty()) return piece;
  }
  return std::nullopt;
}

std::optional<std::string_view> npy_header_value(std::string_view header, std::string_view key) {
  std::size_t at = header.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t colon = header.find(':', at + key.size());
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view value = header.substr(colon + 1);
  // Only the leading white space goes; the tail stays as it is.
  std::string_view trimmed = trim_unicode_whitespace(value);
  // An all-blank value gives an empty view at the header's end, without relying on where the empty
  // trimmed view points.
  if (trimmed.empty()) return value.substr(value.size());
  return value.substr(static_cast<std::size_t>(trimmed.data() - value.data()));
}

}  // namespace dorvek
