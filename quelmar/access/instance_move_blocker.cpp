#include "quelmar/access/instance_move_blocker.hpp"

#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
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

bool is_hosted_or_line_based(const Object& root) {
  if (lists_a_host(root.field("m_explicitHostIds")) || lists_a_host(root.field("m_refs"))) {
    return true;
  }
  if (const auto* param = root.field("m_hostParam")) {
    // NaN counts as not 0.
    if (const auto n = number_of(*param); n && !(*n == 0)) return true;
  }
  if (const auto* driver = root.field("m_pCurveDriver")) {
    if (const auto* p = driver->get_if<av::Ptr>(); p && p->index != kNoIndex) return true;
  }
  return names_element_other_than_none(root.field("m_hostId"));
}

bool in_group_membership(const ClassTable& table, const DecodedRecord& record) {
  const auto membership = table.tag_of("GroupMembership");
  if (!membership) return false;
  for (const auto& entry : record.objects) {
    const auto* cells = entry.object.field(kGroupCellsField);
    const auto* list = cells ? cells->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const auto& item : list->items) {
      const auto* p = item.get_if<av::Ptr>();
      if (p && table.class_def(p->tag) && table.derives_from(p->tag, *membership)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> instance_move_blocker(const ClassTable& table,
                                                 const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return "empty record";
  if (!root->field("m_instOrigin")) return "not a family instance";
  if (is_hosted_or_line_based(*root)) return "hosted or line-based instance: moving it needs Revit";
  if (names_element_other_than_none(root->field("m_superInstanceId")))
    return "nested component of another family instance: it moves with its parent";
  if (in_group_membership(table, record))
    return "member of a group or assembly: moving it alone would break the group";
  if (record.field_pointer_targets(0, kInstanceInfoField).size() != 1)
    return "instance without exactly one InstanceInfo";
  return std::nullopt;
}

}  // namespace quelmar
