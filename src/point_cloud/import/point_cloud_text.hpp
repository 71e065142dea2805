#pragma once

// Text helpers of the point-cloud readers: the fields of a text point line,
// the NPY header's keys and its shape list.

#include <optional>
#include <string_view>

namespace dorvek {

// The next field of a point line, advancing `rest` past it. Fields are runs of
// bytes other than tab, line feed, form feed, carriage return, space, comma
// and semicolon; empty runs are skipped. None at the end of the line.
std::optional<std::string_view> next_point_field(std::string_view& rest);

// Splits a text at a separator, trimming Unicode white space off each piece
// and skipping pieces left empty ("3, 4," gives 3 and 4).
class ListItemSplitter {
 public:
  ListItemSplitter(std::string_view text, char separator) : rest_(text), separator_(separator) {}
  std::optional<std::string_view> next();

 private:
  std::string_view rest_;
  char separator_;
  bool done_ = false;
};

// Everything after the first ":" that follows the first occurrence of `key`,
// leading white space removed (the caller reads the value's beginning). None
// without the key or the colon.
std::optional<std::string_view> npy_header_value(std::string_view header, std::string_view key);

}  // namespace dorvek
