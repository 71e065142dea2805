#pragma once

// The few values inside decoded element records that the native edits of
// family instances read and write (points, boxes, the instance transform, the
// category, owner links), and the guard that refuses instances whose position
// Revit derives from something else. Decoded values only; the caller
// re-encodes.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

struct ClassTable;
struct DecodedRecord;

using Point3 = std::array<double, 3>;

struct Box3 {
  Point3 min{};
  Point3 max{};
};

struct InstanceTransform {
  std::array<double, 9> matrix{};  // rows r0 r1 r2 / r3 r4 r5 / r6 r7 r8: world = R * local
  Point3 origin{};
};

// Results of this family carry the refusal text instead of an `RvtError`: the
// edit function hands it to the commit as the reason of its refusal.
template <class T>
using EditResult = std::expected<T, std::string>;

EditResult<Point3> read_point_value(const ArchiveValue* value);
// `write_xyz_value` and `record_category_id` come with the record values
// every reader shares.
// Minimum corner first; a refused second corner leaves the first written.
EditResult<void> write_box_value(ArchiveValue* value, const Box3& box);
EditResult<InstanceTransform> read_instance_transform(const FieldList& fields);
// The instance-local box whose world image is `world`; none for a singular
// transform or one that would need negative extents.
std::optional<Box3> local_box_from_world_box(const Box3& world, const InstanceTransform& t);

// `has_no_owner_reference` and `is_bare_instance_graphics` come with the
// record values every reader shares.
// Refuses hosted, line-based, nested and grouped instances, which only Revit
// can move consistently.
EditResult<void> check_instance_movable(const ClassTable& table, const DecodedRecord& record);

}  // namespace quelmar
