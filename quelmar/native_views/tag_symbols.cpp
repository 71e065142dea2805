/*
 * Copies the parts of decoded symbols and elements that tags need into small records. Two readers
 * use the root's own fields alone; the other two look up further objects in the record. A missing
 * part leaves a gap rather than failing the read.
 */
#include "quelmar/native_views/tag_symbols.hpp"

#include <string_view>

namespace quelmar::native_sheet {

namespace {

using quelmar::ObjectField;

// The last field of each name that is there and not Null, in the given order.
FieldList copy_fields(const Object& object, std::initializer_list<std::string_view> names) {
  FieldList out;
  for (const std::string_view name : names) {
    // Walked from the back, so the last of several fields with one name decides. If that one is
    // Null the name is left out, even when an earlier field holds a value.
    for (auto it = object.fields.rbegin(); it != object.fields.rend(); ++it) {
      if (it->name_text() != name) continue;
      if (!it->value.is<quelmar::av::Null>()) out.push_back(*it);
      break;
    }
  }
  return out;
}

}  // namespace

TagSymbolRecord read_tag_symbol(const DecodedRecord& /*record*/, const Object& root,
                                const ClassTable& /*classes*/) {
  TagSymbolRecord symbol;
  symbol.family_id = field_element_id(root, "m_familyId");
  // Absent fields leave no placeholder, so a field must be found by its name, not its position.
  symbol.drawing =
      copy_fields(root, {"m_tagNoteData", "m_paramDataFormattingArr", "m_outline", "m_minmax"});
  return symbol;
}

ElementTexts read_element_texts(const DecodedRecord& record, const Object& root) {
  ElementTexts out;
  const auto master = field_element_id(root, "m_masterSymbolId");
  if (master && *master > 0) out.master_symbol_id = master;
  // The text values sit in the object "m_pParamValueSetAString" points to,
  // as a "m_paramSet" list of (parameter id, value) objects.
  const Object* set = single_pointed_object(record, 0, "m_pParamValueSetAString");
  const quelmar::ArchiveValue* params = set ? set->field("m_paramSet") : nullptr;
  const auto* list = params ? params->get_if<quelmar::av::List>() : nullptr;
  // The master id is kept even when there are no texts.
  if (!list) return out;
  for (const quelmar::ArchiveValue& item : list->items) {
    const auto* entry = item.get_if<quelmar::av::Obj>();
    if (!entry) continue;
    const auto param = field_element_id(*entry, "m_paramId");
    const quelmar::ArchiveValue* value = entry->field("m_value");
    const auto* text = value ? value->get_if<quelmar::av::Str>() : nullptr;
    // A later text for the same parameter replaces the earlier one: 7 with "A", then 7 with "B",
    // keeps "B". An entry whose value is not text changes nothing.
    if (param && text) out.texts.insert_or_assign(*param, text->value);
  }
  return out;
}

std::optional<SymbolOutline> read_symbol_outline(const Object& root) {
  SymbolOutline outline{copy_fields(root, {"m_outline", "m_minmax"})};
  // Either field is enough, so a returned outline is never empty.
  if (outline.fields.empty()) return std::nullopt;
  return outline;
}

std::vector<Object> collect_tag_notes(const DecodedRecord& record,
                                      std::span<const std::uint64_t> positions) {
  // Follows the order of the positions, but a skipped one shifts the rest, so indexes need not
  // match.
  std::vector<Object> notes;
  for (const std::uint64_t position : positions)
    if (const Object* note = object_at(record, position)) notes.push_back(*note);
  return notes;
}

}  // namespace quelmar::native_sheet
