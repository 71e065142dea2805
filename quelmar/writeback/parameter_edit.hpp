#pragma once

// Setting one built-in or shared parameter of one element to a text,
// integer or floating value. Three places can hold the value in a stored
// element and the first that applies is written: the element's Mark in
// "m_doorNumber", a text family parameter in the root's "m_pParams" list, or
// the element's parameter-set archive. The guarded form, used by the edit
// journal, first refuses parameters whose change would need a coordinated
// geometry edit of a wall, roof or floor, and sends the room-bounding flag
// of roofs and floors to the writer of their two native flags.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/access/room_bounding.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/parameter_set_edit.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

inline constexpr std::int64_t kAllModelMarkParam = -1001203;  // ALL_MODEL_MARK
inline constexpr std::int64_t kWallRoomBoundingParam = kRoomBoundingParameter;

// The unguarded edit function. Refusals: "a parameter value must be a finite
// number" (NaN or infinity, never written), "the value comes from a formula
// in the family", "family parameter without text slot", and those of the
// parameter-set archive edit.
NumbersOrRefusal parameter_edit(const ClassTable& table, DecodedRecord& record,
                                const ParameterWrite& write);

// The guard in front of `parameter_edit`. Refusals: "parameter {id} requires
// a coordinated wall geometry edit", "parameter {id} requires a coordinated
// {class} geometry edit" (roofs, floors), and those of the room-bounding
// writer and of `parameter_edit`.
NumbersOrRefusal parameter_edit_guard(const ClassTable& table, DecodedRecord& record,
                                      const ParameterWrite& write);

// The room-bounding flag of a roof or floor, both copies of it as
// `read_room_bounding` finds them. Refusals: "Room Bounding requires the
// integer value 0 or 1", "native Room Bounding fields are missing or
// disagree" (the reader finds no trusted state). Changed: [0, the bounding
// cell], or nothing when both already hold the value.
NumbersOrRefusal room_bounding_edit(const ClassTable& table, DecodedRecord& record,
                                    const ParamWriteValue& value);

// The element-record edit labelled "element {id} parameter {param} = {value
// debug form}", running `parameter_edit`. Never fails.
RecordEdit parameter_record_edit(ParamWriteValue value, std::uint64_t element_id,
                                 std::int64_t parameter_id);

}  // namespace quelmar
