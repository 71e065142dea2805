/*
 * Two lookups in which a missing link on the way gives null or nullopt, not an error.
 */
#include "quelmar/grep_mesh/symbol_nodes.hpp"

namespace quelmar {

const std::string* graphics_class_name(const GrepClasses& grep, std::uint16_t tag) {
  const ClassDef* def = grep.table ? grep.table->class_def(tag) : nullptr;
  // Points at the name inside the table's own definition, so it must not be kept longer than the
  // table.
  return def ? &def->name : nullptr;
}

std::optional<std::int64_t> graphics_category_id(const Object& object) {
  const ArchiveValue* info_value = object.field("m_GInfo");
  const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
  if (!info || info->fields.empty()) return std::nullopt;
  const ArchiveValue* category = info->field("m_categoryId");
  if (!category) return std::nullopt;
  return element_id_of_value(*category);
}

}  // namespace quelmar
