/*
 * Steps a caller-owned cursor through a list of names; a returned view borrows its string from
 * that list.
 */
#include "quelmar/grep_mesh/value_set_names.hpp"

namespace quelmar {

std::optional<std::string_view> next_value_set_name_except_text(FieldNameCursor& cursor) {
  while (cursor.next < cursor.names.size()) {
    const std::string& name = cursor.names[cursor.next++];
    if (name != kTextValueSetField) return name;
  }
  return std::nullopt;
}

}  // namespace quelmar
