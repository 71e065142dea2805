/*
 * Decides whether a wall may be edited natively and, if not, words the reason. The outcome of the
 * free-standing test, made with the pin ignored, is combined with a search for a curtain grid. One
 * pair of functions returns the message and the other only yes or no, and both pairs must refuse
 * the same walls.
 */
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"

namespace quelmar {
namespace {

// Looks through all objects of the record, not just the root. A table without the base class gives
// false, as no object can then be of that kind.
bool holds_kind_of(const ClassTable& table, const DecodedRecord& record, std::string_view base) {
  const auto tag = table.tag_of(base);
  if (!tag) return false;
  for (const ObjectEntry& entry : record.objects)
    if (table.class_def(entry.object.tag) && table.derives_from(entry.object.tag, *tag))
      return true;
  return false;
}

}  // namespace

std::optional<std::string> native_wall_edit_refusal(const ClassTable& table,
                                                    const DecodedRecord& record,
                                                    std::int64_t wall_id) {
  // The pin flag aside, every test of a free-standing element applies.
  return native_wall_edit_refusal(table, record, wall_id,
                                  free_standing_failure(table, record, {.ignore_pin = true}));
}

std::optional<std::string> native_wall_edit_refusal(
    const ClassTable& table, const DecodedRecord& record, std::int64_t wall_id,
    const std::optional<std::string_view>& failure_ignoring_pin) {
  // Asked before the failure is looked at, so a curtain wall gets this message even when it also
  // fails another test.
  if (holds_kind_of(table, record, "CurtainGrid"))
    return fmt::format("wall {} is a curtain wall; only basic walls are edited natively", wall_id);
  const auto& failure = failure_ignoring_pin;
  if (!failure) return std::nullopt;
  if (*failure == "m_famId")
    return fmt::format("wall {} belongs to a family, not to the project", wall_id);
  if (*failure == "m_designOptionId") {
    // One failing field covers two situations, told apart by its value: -4 marks a part of another
    // element, and other values are reported as a design option.
    const auto option = field_element_id(record.objects[0].object, "m_designOptionId");
    if (option == -4)
      return fmt::format(
          "wall {} is part of another element (a curtain panel or a stacked wall's member)",
          wall_id);
    return fmt::format("wall {} belongs to a design option", wall_id);
  }
  if (*failure == "GroupMembership" || *failure == "m_superInstanceId")
    return fmt::format("wall {} is a member of a group", wall_id);
  if (*failure == "m_moribund") return fmt::format("wall {} is being deleted", wall_id);
  if (*failure == "m_demolishedPhaseId") return fmt::format("wall {} is demolished", wall_id);
  if (*failure == "m_ownerDBViewId") return fmt::format("wall {} belongs to a view", wall_id);
  // A failure without wording of its own still refuses the edit, with its name in brackets.
  return fmt::format("wall {} is not a free-standing element ({})", wall_id, *failure);
}

// The failure must come from a test that ignored the pin, or a wall that is merely pinned would be
// refused here.
bool native_wall_edit_refused(const ClassTable& table, const DecodedRecord& record,
                              const std::optional<std::string_view>& failure_ignoring_pin) {
  return native_wall_edit_refused(failure_ignoring_pin,
                                  holds_kind_of(table, record, "CurtainGrid"));
}

// For a caller that already knows whether there is a curtain grid; no record is searched. A new
// refusal in the message form that does not rest on a failure has to be added here too.
bool native_wall_edit_refused(const std::optional<std::string_view>& failure_ignoring_pin,
                              bool curtain_grid) {
  // Every refusal above but the curtain wall's follows from a failure.
  return failure_ignoring_pin.has_value() || curtain_grid;
}

}  // namespace quelmar
