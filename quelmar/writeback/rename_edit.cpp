/*
 * Writes a new name into one text field of a decoded element record, or refuses and leaves the
 * record as it was. A blank name is turned away first; then the root's "m_symbolInfo" pointer
 * decides which object holds the field, with the root's own text as the fallback. The edit built
 * at the end carries its own copy of the name, so it can run later, when a decoded record is at
 * hand.
 */
#include "quelmar/writeback/rename_edit.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/refusable.hpp"

namespace quelmar {

namespace {

// The UTF-8 forms of the white-space characters beyond ASCII that a name may
// be padded with.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

std::size_t leading_space_len(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (const std::string_view space : kUnicodeSpaces)
    if (text.starts_with(space)) return space.size();
  return 0;
}

std::size_t trailing_space_len(std::string_view text) {
  if (text.empty()) return 0;
  const char c = text.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // No character of valid UTF-8 ends in the bytes of another, so a match is a whole character: a
  // trailing U+00A0 gives 2, a trailing U+3000 gives 3.
  for (const std::string_view space : kUnicodeSpaces)
    if (text.ends_with(space)) return space.size();
  return 0;
}

// Searches from the back, so the last of several fields with one name wins. The pointer leads into
// the object's own field list and is valid only while that list is not resized.
ArchiveValue* last_field(Object& object, std::string_view name) {
  for (auto it = object.fields.rbegin(); it != object.fields.rend(); ++it)
    if (it->name_text() == name) return &it->value;
  return nullptr;
}

}  // namespace

bool only_white_space(std::string_view text) {
  // Each pass removes at least one byte, so the loop ends. U+00A0 followed by a tab goes 3 bytes,
  // 1 byte, empty: true.
  while (!text.empty()) {
    const std::size_t n = leading_space_len(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = leading_space_len(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_space_len(text)) text.remove_suffix(n);
  return text;
}

NumbersOrRefusal rename_edit(const std::string& name, DecodedRecord& record) {
  if (only_white_space(name)) return std::unexpected(std::string("a name cannot be empty"));
  if (record.objects.empty())
    return std::unexpected(std::string("only types, levels and grids can be renamed here"));
  const std::vector<std::uint64_t> symbol_info = record.field_pointer_targets(0, "m_symbolInfo");
  // No target, or a position outside the record's objects, falls through to the root's text. Once
  // the position is in range there is no falling back: a missing "m_name" there refuses the
  // rename.
  if (!symbol_info.empty() && symbol_info.front() < record.objects.size()) {
    const std::uint64_t position = symbol_info.front();
    ArchiveValue* value = last_field(record.objects[position].object, "m_name");
    if (!value || !value->is<av::Str>())
      return std::unexpected(std::string("type without a name field"));
    *value = av::Str{name};
    return std::vector<std::uint64_t>{position};
  }
  ArchiveValue* text = last_field(record.objects.front().object, "m_text");
  if (!text || !text->is<av::Str>())
    return std::unexpected(std::string("only types, levels and grids can be renamed here"));
  *text = av::Str{name};
  return std::vector<std::uint64_t>{0};
}

RecordEdit rename_record_edit(std::uint64_t element_id, std::string name) {
  RecordEdit edit;
  // The label is built before the lambda below moves the name away.
  edit.label = fmt::format("rename element {} to {}", element_id, name);
  edit.element_id = element_id;
  edit.record_kind = static_cast<std::uint8_t>(RecordKind::Element);
  edit.edit_fn = [name = std::move(name)](const ClassTable&, DecodedRecord& record) {
    return rename_edit(name, record);
  };
  return edit;
}

}  // namespace quelmar
