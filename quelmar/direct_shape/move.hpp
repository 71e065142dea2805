#pragma once

// Moving and rotating a DirectShape of this program. Its facets are stored
// in project coordinates under the identity placement, so a rigid motion
// rewrites every point and normal of its facet objects: in the element
// record's embedded copy and in the element's own graphics record, whose
// box follows. An arc wall's payload follows the motion, and a payload's
// facet checksum is renewed, so that the element stays what the editor
// wrote. A result a 32-bit float cannot hold, or that would flatten a
// triangle, is refused; so is any motion that is not a proper rotation
// (determinant not positive, or not orthonormal within 1e-12), which would
// mirror or distort the solid.
//
// Refusals of `transform_direct_shape_record`: "DirectShape motion is not a
// proper rotation", "unsupported DirectShape application data or altered
// facets", "missing DirectShape cell", "missing DirectShape geometry",
// "unexpected DirectShape geometry", "empty DirectShape geometry", "missing
// DirectShape mesh topology", "unexpected DirectShape topology", "missing
// {field}", "empty {field}", "unexpected DirectShape triangle vertex count",
// "invalid DirectShape coordinate", "DirectShape placement exceeds its native
// coordinate range", "DirectShape placement would collapse a native
// triangle", "missing DirectShape id", "invalid transformed DirectShape
// facets", "missing DirectShape data id", and those of the arc-wall motion,
// the application-data text and the box writer.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

struct TransformedShape {
  // The facet objects in the order met, then the shape-data object (element
  // record, when its data changed) or the graphics element (graphics record).
  std::vector<std::uint64_t> changed;
  std::array<double, 6> box{};  // min x, y, z, max x, y, z of the moved points (feet)
};

// p' = R (p − pivot) + pivot + t for points, n' = R n for normals; R row by
// row. `graphics_record`: the record's root is the element's graphics
// element (its own graphics record), else it is the element record.
std::expected<TransformedShape, std::string> transform_direct_shape_record(
    const ClassTable& table, DecodedRecord& record, bool graphics_record,
    const std::array<double, 9>& rotation, const std::array<double, 3>& pivot,
    const std::array<double, 3>& translation);

// The move, rotation or placement of an element as the journal asks for it:
// a DirectShape of this program is transformed as above (about the given
// pivot or its anchor), its header box set to the new box; any other element
// takes the family-instance move (`instance_move_record_edit`). Header,
// element and graphics edits under `label`, the element pass first. Beyond
// the refusals above and the instance move's: "DirectShape display and
// authoritative bounds differ", "missing DirectShape header box", and "a
// DirectShape that this program did not write, or whose data no longer
// verifies, moves only in Revit".
std::vector<RecordEdit> element_move_record_edits(std::uint64_t element_id,
                                                  const std::string& label,
                                                  const InstanceMove& move);

// The same edits for a copy of `source_id` made as `new_id` (the journal's
// Copy turns them into copy edits, which renew the element's id in the
// copied records first): a DirectShape of ours also takes its application
// data over to the new id, an arc wall its key, before it is moved.
std::vector<RecordEdit> element_copy_move_record_edits(std::uint64_t source_id, std::int64_t new_id,
                                                       const std::string& label,
                                                       const InstanceMove& move);

}  // namespace quelmar
