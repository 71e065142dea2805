/*
 * Follows chains of null-checked lookups through a decoded record, so a missing field or an
 * unexpected type gives a plain answer and never a null dereference. The one writer here checks a
 * whole list before it changes an entry. The functions share no state and do not call each other.
 */
#include "quelmar/access/record_values.hpp"

#include <initializer_list>
#include <string_view>

namespace quelmar {

std::optional<std::int64_t> record_category_id(const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  const ArchiveValue* category = root->field("m_categroryId");
  const auto* identifier = category ? category->get_if<av::Obj>() : nullptr;
  const ArchiveValue* inner = identifier ? identifier->field("m_id") : nullptr;
  const auto* inner_obj = inner ? inner->get_if<av::Obj>() : nullptr;
  if (!inner_obj) return std::nullopt;
  // The wide field wins when both are present. A "m_id64" that is no `Int` gives none, with no
  // second try at "m_id".
  const ArchiveValue* id = inner_obj->field("m_id64");
  if (!id) id = inner_obj->field("m_id");
  const auto* value = id ? id->get_if<av::Int>() : nullptr;
  if (!value) return std::nullopt;
  return value->value;
}

std::expected<void, std::string> write_xyz_value(ArchiveValue* slot,
                                                 const std::array<double, 3>& point) {
  auto* list = slot ? slot->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 3) return std::unexpected("unexpected point field");
  // A pass of its own before the write, so that a refused list is never half overwritten.
  for (const ArchiveValue& item : list->items)
    if (!item.is<av::F64>()) return std::unexpected("unexpected point field");
  for (std::size_t i = 0; i < 3; ++i) list->items[i] = av::F64{point[i]};
  return {};
}

bool has_no_owner_reference(const FieldList& fields) {
  for (const std::string_view name :
       {"m_famId", "m_unplacedOwnerId", "m_ownerElemId", "m_ownerDBViewId"}) {
    // Searched from the back, and the break stops at the first match: ids 5 and then -1 under
    // "m_famId" count as no owner.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      if (!it->name || *it->name != name) continue;
      if (const auto id = element_id_of_value(it->value); id && *id > 0) return false;
      break;
    }
  }
  return true;
}

bool is_bare_instance_graphics(const ClassTable& table, const DecodedRecord& record) {
  // The root alone does not qualify; at least one instance object must follow it.
  if (record.objects.size() < 2) return false;
  const auto is = [&](const Object& object, std::initializer_list<std::string_view> names) {
    // Tags below the first class tag are not looked up and match no name.
    const ClassDef* def = object.tag >= kFirstClassTag ? table.class_def(object.tag) : nullptr;
    if (!def) return false;
    for (const std::string_view name : names)
      if (def->name == name) return true;
    return false;
  };
  if (!is(record.objects.front().object, {"GElement"})) return false;
  for (std::size_t i = 1; i < record.objects.size(); ++i)
    if (!is(record.objects[i].object, {"InstanceInfo", "GInstance"})) return false;
  return true;
}

}  // namespace quelmar
