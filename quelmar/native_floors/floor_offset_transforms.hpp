#pragma once

// Moving a plain native floor up or down by d feet, one transform per part
// of the floor: the header's outline box, the element's elevations, height
// offset and reference planes, and the graphics' boxes, planes and surface
// fills. Each first proves the part is the plain extrusion its profile
// describes, then changes the decoded record in place and gives the
// positions it changed (the first changed object first), or the refusal.
// Run with d = 0 on a record read back, a transform checks a written floor
// without changing a value.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr std::int64_t kFloorsCategory = -2000032;  // OST_Floors

// Header part: the outline box (its z-range must be bottom..top) shifted.
NumbersOrRefusal shift_floor_header(DecodedRecord& record, double bottom, double top, double d);

// Element part: top, bottom, the height offset (set to `new_offset`) and
// the three embedded reference planes. Refuses a pinned, structural,
// family-based, design-option or demolished floor, resolved cut-outs, shape
// editing, a moved material pattern and any object of a class a plain floor
// does not hold.
NumbersOrRefusal shift_floor_element(const ClassTable& classes, DecodedRecord& record,
                                     std::int64_t floor_id, double new_offset, double d);

// Graphics part: the two boxes, every plane (one per boundary edge, plus
// top and bottom) and the surface fills' placements.
NumbersOrRefusal shift_floor_graphics(const ClassTable& classes, DecodedRecord& record,
                                      double bottom, double top, std::size_t edge_count, double d);

// The first positive `m_directionId` of a `LineSystemCell` of the record.
std::optional<std::int64_t> span_direction_element_id(const ClassTable& classes,
                                                      const DecodedRecord& record);

}  // namespace quelmar
