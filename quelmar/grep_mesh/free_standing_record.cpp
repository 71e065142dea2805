#include "quelmar/grep_mesh/free_standing_record.hpp"

#include <optional>
#include <string_view>

#include "quelmar/grep_mesh/named_field_index.hpp"
#include "quelmar/grep_mesh/named_field_values.hpp"

namespace quelmar {
namespace {

// What the test asks of the root, each name found in one pass over its
// fields: every wall of the element pass is asked all of them. The ties
// come first, in the order they are tested.
enum TestedName : std::size_t {
  kTieFamily,
  kTieUnplacedOwner,
  kTieOwnerView,
  kTieDemolishedPhase,
  kTieOwnerElement,
  kTieSketchPlane,
  kDesignOptionName,
  kSuperInstanceName,
  kLockedName,
  kMoribundName,
  kConstraintsName,
};
constexpr std::size_t kTies = kTieSketchPlane + 1;

constexpr std::string_view kTestedNames[] = {
    "m_famId",       "m_unplacedOwnerId",    "m_ownerDBViewId",  "m_demolishedPhaseId",
    "m_ownerElemId", "m_assocSketchPlaneId", "m_designOptionId", "m_superInstanceId",
    "m_locked",      "m_moribund",           "m_constrInfo"};
static_assert(std::size(kTestedNames) == kConstraintsName + 1);

const FieldNameSet& tested_names() {
  static const FieldNameSet names = FieldNameSet::of(kTestedNames);
  return names;
}

std::optional<std::int64_t> tested_id(const NamedFieldIndex& root, TestedName name) {
  const ArchiveValue* value = root.last(name);
  return value ? element_id_of_value(*value) : std::nullopt;
}

// A reference is set when it reads as an element id other than −1.
std::optional<std::int64_t> set_reference(const NamedFieldIndex& root, TestedName name) {
  const auto id = tested_id(root, name);
  if (!id || *id == -1) return std::nullopt;
  return id;
}

bool holds_false(const ArchiveValue* value) {
  const auto* flag = value ? value->get_if<av::Bool>() : nullptr;
  return flag && !flag->value;
}

bool empty_value(const ArchiveValue* value) {
  if (!value || value->is<av::Null>()) return true;
  return list_item_count(value) == 0;
}

// Every test but the group membership's: those of the root.
std::optional<std::string_view> root_failure(const DecodedRecord& record,
                                             const FreeStandingTest& test) {
  const bool nested = test.nested;
  const Object* root = record.root();
  if (!root || root->fields.empty()) return "root fields";
  const NamedFieldIndex fields(record, 0, tested_names());
  for (std::size_t tie = 0; tie < kTies; ++tie)
    if (set_reference(fields, static_cast<TestedName>(tie))) return kTestedNames[tie];
  // A nested component sits in the design option Revit keeps for them.
  if (const auto option = set_reference(fields, kDesignOptionName);
      option && !(nested && *option == -4))
    return "m_designOptionId";
  if (nested) {
    if (tested_id(fields, kSuperInstanceName) != test.super_instance) return "m_superInstanceId";
  } else if (set_reference(fields, kSuperInstanceName)) {
    return "m_superInstanceId";
  }
  if (const ArchiveValue* locked = fields.last(kLockedName);
      !holds_false(locked) && !(test.ignore_pin && locked && locked->is<av::Bool>()))
    return "m_locked";
  if (!holds_false(fields.last(kMoribundName))) return "m_moribund";
  if (!empty_value(fields.last(kConstraintsName))) return "m_constrInfo";
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> free_standing_failure(const ClassTable& table,
                                                      const DecodedRecord& record,
                                                      const FreeStandingTest& test) {
  if (const auto failure = root_failure(record, test)) return failure;
  if (const auto membership = table.tag_of("GroupMembership")) {
    for (const ObjectEntry& entry : record.objects) {
      const std::uint16_t tag = entry.object.tag;
      if (table.class_def(tag) && table.derives_from(tag, *membership)) return "GroupMembership";
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> free_standing_failure(const DecodedRecord& record,
                                                      const FreeStandingTest& test,
                                                      bool group_member) {
  if (const auto failure = root_failure(record, test)) return failure;
  if (group_member) return "GroupMembership";
  return std::nullopt;
}

bool free_standing_given(const std::optional<std::string_view>& failure_ignoring_pin,
                         const Object& root) {
  return !failure_ignoring_pin && holds_false(last_field_named(root, "m_locked"_field));
}

bool is_free_standing_record(const ClassTable& table, const DecodedRecord& record, bool nested,
                             std::int64_t super_instance) {
  return !free_standing_failure(table, record, {nested, super_instance, false});
}

}  // namespace quelmar
