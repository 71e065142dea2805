#include "src/clash_review/text_cursor.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "src/export/csv_text/csv_field.hpp"

namespace dorvek {

void TextCursor::grow(std::size_t bytes) {
  // A text reserved ahead is taken whole at once; past that the room doubles.
  out_.resize(std::max({used_ + bytes, 2 * out_.size(), out_.capacity(), std::size_t{4096}}));
}

void TextCursor::put_csv_field(std::string_view text) {
  if (!csv_field_needs_quotes(text)) {
    put(text);
    return;
  }
  // Rare (a separator or a quote in a name or comment): through a text of its own.
  put(csv_field(text));
}

void TextCursor::put_fixed_exactly(double value, int decimals) {
  std::string text;
  append_fixed(text, value, decimals);
  put(text);
}

void TextCursor::put_integer(std::int64_t value) {
  room(24);
  used_ = static_cast<std::size_t>(
      std::to_chars(out_.data() + used_, out_.data() + used_ + 24, value).ptr - out_.data());
}

}  // namespace dorvek
