#include "quelmar/grep_mesh/free_standing_record.hpp"

#include <string_view>

#include "quelmar/archive/field_values.hpp"

namespace quelmar {

bool is_free_standing_record(const ClassTable& table, const DecodedRecord& record,
                             const FreeStandingRelaxations& relaxations) {
  const Object* root = record.root();
  if (!root) return false;
  for (const std::string_view name :
       {"m_famId", "m_unplacedOwnerId", "m_ownerDBViewId", "m_demolishedPhaseId", "m_ownerElemId",
        "m_assocSketchPlaneId", "m_designOptionId", "m_superInstanceId"}) {
    const auto id = field_element_id(*root, name);
    if (!id || *id == -1) continue;
    if (name == "m_designOptionId" && relaxations.allow_design_option_minus4 && *id == -4) continue;
    if (name == "m_superInstanceId" && relaxations.allowed_super_instance == *id) continue;
    return false;
  }
  if (bool_field(*root, "m_locked") != false || bool_field(*root, "m_moribund") != false)
    return false;
  if (!root->field("m_constrInfo")) return false;
  if (const auto membership = table.tag_of("GroupMembership")) {
    for (const ObjectEntry& entry : record.objects) {
      const std::uint16_t tag = entry.object.tag;
      if (table.class_def(tag) && table.derives_from(tag, *membership)) return false;
    }
  }
  return true;
}

}  // namespace quelmar
