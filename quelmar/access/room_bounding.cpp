/*
 * Reads the room bounding state through a series of refusals, from the cheap checks on the root to
 * the search for the cell. A state comes out only when the root and the cell hold the same value.
 * Nothing is changed or cached, so the result describes the record as it was at the call.
 */
#include "quelmar/access/room_bounding.hpp"

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// An integer parameter set that stores Room Bounding as well would be a
// third copy the writer does not keep in step: such a record is not read.
bool parameter_set_holds_room_bounding(const DecodedRecord& record) {
  const auto set = single_field_pointer_target(record, 0, "m_pParamValueSetInt");
  if (!set || !set->object) return false;
  const ArchiveValue* entries = set->object->field("m_paramSet");
  const auto* list = entries ? entries->get_if<av::List>() : nullptr;
  if (!list) return false;
  for (const ArchiveValue& item : list->items) {
    const auto* entry = item.get_if<av::Obj>();
    if (entry && field_element_id(*entry, "m_paramId") == kRoomBoundingParameter) return true;
  }
  return false;
}

}  // namespace

std::optional<RoomBoundingState> read_room_bounding(const ClassTable& table,
                                                    const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  if (!class_named(table, root->tag, "Floor") && !class_named(table, root->tag, "Roof") &&
      !class_named(table, root->tag, "ProfileRoof"))
    return std::nullopt;
  // A field that yields no id differs from -1 too, so it is refused like a foreign family.
  if (field_element_id(*root, "m_famId") != -1) return std::nullopt;
  // Compared with false rather than negated: an empty result also differs from false and is
  // refused.
  if (bool_field(*root, "m_moribund") != false) return std::nullopt;
  if (parameter_set_holds_room_bounding(record)) return std::nullopt;
  const auto stored = bool_field(*root, "m_roomBounding");
  if (!stored) return std::nullopt;
  const auto cell = unique_cell_of_class(record, table, "AnalyticalSpaceBoundingCell");
  if (!cell || !cell->object) return std::nullopt;
  // A cell whose flag cannot be read counts as disagreeing.
  if (bool_field(*cell->object, "m_isSpaceBounding") != *stored) return std::nullopt;
  // The position lets a caller reach the second copy without searching again.
  return RoomBoundingState{*stored, cell->position};
}

}  // namespace quelmar
