#include "quelmar/access/instance_move_blocker.hpp"

#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// A list naming a real host: an item that is neither null nor an unset
// pointer (index all ones).
bool lists_a_host(const ArchiveValue* value) {
  bool host = false;
  for_each_list_item(value, [&](const ArchiveValue& item) {
    const auto* p = item.get_if<av::Ptr>();
    host = !item.is<av::Null>() && !(p && p->index == kNoIndex);
    return !host;
  });
  return host;
}

bool names_element_other_than_none(const ArchiveValue* value) {
  if (!value) return false;
  const auto id = element_id_of_value(*value);
  return id && *id != -1;
}

// The fields are told by their names' numbers, not their text: the
// geometry extraction asks this of every family instance of a project.
bool is_hosted_or_line_based(const Object& root) {
  if (lists_a_host(last_field_named(root, "m_explicitHostIds"_field)) ||
      lists_a_host(last_field_named(root, "m_refs"_field))) {
    return true;
  }
  if (const auto* param = last_field_named(root, "m_hostParam"_field)) {
    // NaN counts as not 0.
    if (const auto n = number_of(*param); n && !(*n == 0)) return true;
  }
  if (const auto* driver = last_field_named(root, "m_pCurveDriver"_field)) {
    if (const auto* p = driver->get_if<av::Ptr>(); p && p->index != kNoIndex) return true;
  }
  return names_element_other_than_none(last_field_named(root, "m_hostId"_field));
}

bool in_group_membership(const ClassTable& table, const DecodedRecord& record,
                         std::optional<std::uint16_t> membership) {
  if (!membership) return false;
  static const FieldName cells_name = FieldName::of(kGroupCellsField);
  for (const auto& entry : record.objects) {
    const auto* cells = last_field_named(entry.object, cells_name);
    const auto* list = cells ? cells->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const auto& item : list->items) {
      const auto* p = item.get_if<av::Ptr>();
      if (p && table.class_def(p->tag) && table.derives_from(p->tag, *membership)) return true;
    }
  }
  return false;
}

// Whether the root's pointers to its InstanceInfo lead to exactly one
// decoded object.
bool one_instance_info(const DecodedRecord& record) {
  static const FieldName info_name = FieldName::of(kInstanceInfoField);
  std::size_t targets = 0;
  for_each_pointer_target_named(record, 0, info_name, [&](std::uint64_t) { return ++targets < 2; });
  return targets == 1;
}

}  // namespace

std::optional<std::string_view> instance_move_blocker_text(const ClassTable& table,
                                                           const DecodedRecord& record) {
  return instance_move_blocker_text(table, record, table.tag_of("GroupMembership"));
}

std::optional<std::string_view> instance_move_blocker_text(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership) {
  const Object* root = record.root();
  if (!root) return "empty record";
  if (!last_field_named(*root, "m_instOrigin"_field)) return "not a family instance";
  if (is_hosted_or_line_based(*root)) return "hosted or line-based instance: moving it needs Revit";
  if (names_element_other_than_none(last_field_named(*root, "m_superInstanceId"_field)))
    return "nested component of another family instance: it moves with its parent";
  if (in_group_membership(table, record, group_membership))
    return "member of a group or assembly: moving it alone would break the group";
  if (!one_instance_info(record)) return "instance without exactly one InstanceInfo";
  return std::nullopt;
}

std::optional<std::string> instance_move_blocker(const ClassTable& table,
                                                 const DecodedRecord& record) {
  if (const auto text = instance_move_blocker_text(table, record)) return std::string(*text);
  return std::nullopt;
}

}  // namespace quelmar
