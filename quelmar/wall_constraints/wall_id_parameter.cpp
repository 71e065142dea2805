/*
 * Only the first target of the root's pointer field is followed, and the record is edited in
 * place. An empty optional means that nothing needed changing, which callers treat as success.
 */
#include "quelmar/wall_constraints/wall_id_parameter.hpp"

#include "quelmar/archive/field_values.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {

std::expected<std::optional<std::uint64_t>, std::string> set_wall_id_parameter(
    DecodedRecord& record, std::int64_t param, std::int64_t new_id) {
  if (record.objects.empty()) return std::nullopt;
  const auto targets = record.field_pointer_targets(0, "m_pParamValueSetElementId");
  if (targets.empty()) return std::nullopt;
  const std::uint64_t position = targets.front();
  ArchiveValue* set_value = record.objects[position].object.field("m_paramSet");
  auto* set = set_value ? set_value->get_if<av::List>() : nullptr;
  if (!set) return std::unexpected(std::string("malformed wall ElementId parameter set"));
  bool changed = false;
  for (ArchiveValue& item : set->items) {
    auto* entry = item.get_if<av::Obj>();
    // Items that are not objects are passed over, and a match does not end the loop, so a
    // parameter stored twice gets the new id in both entries.
    if (!entry || field_element_id(*entry, "m_paramId") != param) continue;
    ArchiveValue* value = entry->field("m_value");
    if (!value) return std::unexpected(std::string("malformed wall level parameter"));
    if (auto replaced = replace_element_id_in_value(*value, new_id); !replaced)
      return std::unexpected(replaced.error());
    changed = true;
  }
  if (!changed) return std::nullopt;
  return position;
}

}  // namespace quelmar
