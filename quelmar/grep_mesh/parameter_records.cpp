/*
 * Reads parameter values and a parameter's definition out of one decoded record. Both readers
 * start at object 0, follow a pointer field to its first target and take that object's fields one
 * by one. A missing pointer gives no result, while a missing or unusable field inside the target
 * falls back to a default.
 */
#include "quelmar/grep_mesh/parameter_records.hpp"

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

namespace {

// A type id is stored as an object whose own `m_typeId` holds the text.
const std::string* nested_type_id(const Object& object, std::string_view name) {
  // Null when the field is missing, is not an object or holds no such text; callers then keep
  // their default.
  const ArchiveValue* value = object.field(name);
  const auto* inner = value ? value->get_if<av::Obj>() : nullptr;
  return inner ? text_field(*inner, "m_typeId") : nullptr;
}

}  // namespace

std::optional<std::vector<std::pair<std::int64_t, TypeParamRaw>>> read_type_params(
    const DecodedRecord& record) {
  // By the name's number: the root's fields are many, and comparing each
  // one's text with the name was most of what finding the set cost.
  static const FieldName set_field = FieldName::of(kTypeParamSetField);
  const auto set = first_pointer_target(record, 0, set_field);
  if (!set) return std::nullopt;
  const ArchiveValue* items_value = record.objects[*set].object.field(kTypeParamItemsField);
  const auto* items = items_value ? items_value->get_if<av::List>() : nullptr;
  if (!items) return std::nullopt;
  std::vector<std::pair<std::int64_t, TypeParamRaw>> out;
  for (const ArchiveValue& item : items->items) {
    const auto* entry = item.get_if<av::Obj>();
    // An unusable item is skipped and the rest are still read, so positions in the result need not
    // match those in the stored list.
    if (!entry) continue;
    const ArchiveValue* param = entry->field("m_paramId");
    if (!param || !param->is<av::Obj>()) continue;
    const auto id = element_id_of_value(*param);
    if (!id) continue;
    TypeParamRaw raw;
    // An empty text counts as no text.
    if (const std::string* s = text_field(*entry, "m_str"); s && !s->empty()) raw.text = *s;
    // Ids below 1 count as no element, so a stored -1 leaves `elem` absent. The parameter's own id
    // has no such limit and may be negative.
    if (const auto elem = field_element_id(*entry, "m_elemId"); elem && *elem >= 1) raw.elem = elem;
    raw.real = number_of(entry->field("m_value")).value_or(0.0);
    raw.int_value = int_of(entry->field("m_int")).value_or(0);
    const ArchiveValue* expression = entry->field("m_oExpression");
    // Records only that an expression is there, not what it says; a stored null counts as none.
    raw.formula = expression && !expression->is<av::Null>();
    // Items with the same id are all kept, in stored order.
    out.emplace_back(*id, std::move(raw));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<ParamDefinition> read_param_def(const DecodedRecord& record,
                                              const std::optional<std::string>& current_name) {
  static const FieldName def_field = FieldName::of(kParamDefField);  // as above
  const auto target = first_pointer_target(record, 0, def_field);
  if (!target) return std::nullopt;
  const Object& def = record.objects[*target].object;
  ParamDefinition out;
  if (const std::string* caption = text_field(def, kParamCaptionField);
      caption && !caption->empty()) {
    out.meta.caption = *caption;
    out.name = *caption;
  } else {
    // `out.name` stays absent here, so a borrowed caption does not rename the element.
    out.meta.caption = current_name.value_or(std::string());
  }
  if (const std::string* spec = nested_type_id(def, kParamSpecField)) {
    out.meta.spec_type_id = *spec;
    out.spec_type_id = *spec;
  }
  // The defaults for absent fields are group -1, not read-only and visible to the user.
  out.meta.group_id = field_element_id(def, kParamGroupField).value_or(-1);
  if (const std::string* type = nested_type_id(def, kParamTypeField)) out.meta.type_id = *type;
  if (const std::string* description = text_field(def, kParamDescriptionField))
    out.meta.description = *description;
  out.meta.read_only = bool_field(def, kParamReadOnlyField).value_or(false);
  out.meta.user_visible = bool_field(def, kParamVisibleField).value_or(true);
  return out;
}

}  // namespace quelmar
