#include "quelmar/grep_mesh/free_standing_record.hpp"

#include <array>
#include <utility>

#include "quelmar/grep_mesh/named_field_values.hpp"

namespace quelmar {
namespace {

// A reference is set when it reads as an element id other than −1.
std::optional<std::int64_t> set_reference(const Object& root, FieldName name) {
  const auto id = field_element_id(root, name);
  if (!id || *id == -1) return std::nullopt;
  return id;
}

// The ties, each with its name's number: every wall of the element pass
// is asked all of them, twice.
const std::array<std::pair<std::string_view, FieldName>, 6>& tie_fields() {
  static const auto ties = [] {
    std::array<std::pair<std::string_view, FieldName>, 6> out;
    constexpr std::string_view kTies[] = {"m_famId",         "m_unplacedOwnerId",
                                          "m_ownerDBViewId", "m_demolishedPhaseId",
                                          "m_ownerElemId",   "m_assocSketchPlaneId"};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {kTies[i], FieldName::of(kTies[i])};
    return out;
  }();
  return ties;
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
  for (const auto& [text, name] : tie_fields())
    if (set_reference(*root, name)) return text;
  // A nested component sits in the design option Revit keeps for them.
  if (const auto option = set_reference(*root, "m_designOptionId"_field);
      option && !(nested && *option == -4))
    return "m_designOptionId";
  if (nested) {
    if (field_element_id(*root, "m_superInstanceId"_field) != test.super_instance)
      return "m_superInstanceId";
  } else if (set_reference(*root, "m_superInstanceId"_field)) {
    return "m_superInstanceId";
  }
  if (const ArchiveValue* locked = last_field_named(*root, "m_locked"_field);
      !holds_false(locked) && !(test.ignore_pin && locked && locked->is<av::Bool>()))
    return "m_locked";
  if (!holds_false(last_field_named(*root, "m_moribund"_field))) return "m_moribund";
  if (!empty_value(last_field_named(*root, "m_constrInfo"_field))) return "m_constrInfo";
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
