#pragma once

// A native floor's profile: its boundary as closed loops of straight lines
// (the floor's extrusion cell), proven to agree with the boundary sketch and
// with the sketch plane that binds it to the floor's level. Only a floor of
// this plain form is moved or copied by the native writers; anything else is
// refused before a byte is written. Lengths in feet.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr std::int64_t kFloorHeightAboveLevelParam =
    -1001951;  // FLOOR_HEIGHTABOVELEVEL_PARAM

struct FloorProfile {
  std::vector<std::vector<std::array<double, 2>>> loops;  // start points of each loop's segments
  std::int64_t floor_id = 0;
  std::int64_t floor_type_id = 0;
  std::int64_t level_id = 0;
  std::int64_t sketch_id = 0;
  std::int64_t sketch_plane_id = 0;  // 0 until the sketch has been read
  double height_offset = 0;          // above the level
  double bottom = 0;
  double top = 0;

  std::size_t edge_count() const;
  friend bool operator==(const FloorProfile&, const FloorProfile&) = default;
};

struct NativeFloorProfile {
  FloorProfile profile;
  DecodedRecord floor;   // the element part
  DecodedRecord sketch;  // the boundary sketch's element part
  std::string partition;
};

// The `m_value` of the first entry of `m_paramSet` whose `m_paramId` is
// `parameter_id`, in the one object the root's `set_field` points to.
const ArchiveValue* parameter_value_in_set(const DecodedRecord& record, std::string_view set_field,
                                           std::int64_t parameter_id);

// The profile fields of a `Floor` element part (sketch plane id 0), read at
// the elevation top - offset; none when the record is not a plain floor.
std::optional<FloorProfile> read_floor_profile_fields(const ClassTable& classes,
                                                      const DecodedRecord& record,
                                                      std::int64_t floor_id);

// A `GLine` lying at elevation z (within 1e-6 ft) as (x0, y0, x1, y1), of a
// length above 1e-6 ft.
std::optional<std::array<double, 4>> read_horizontal_line_segment(const ClassTable& classes,
                                                                  const Object& object, double z);

// A closed `CurveLoop` of at least three horizontal lines at z, each ending
// within 1e-6 ft of where the next starts: the start points.
std::optional<std::vector<std::array<double, 2>>> read_closed_curve_loop(
    const ClassTable& classes, const DecodedRecord& record, std::uint64_t position, double z);

// The floor's profile, proven against its sketch and sketch plane. Refusals
// "element {id}: ..." with "unsupported native floor profile", "floor sketch
// does not match its stored profile", "floor sketch plane is not bound to its
// host level", and those of the record lookup.
RvtResult<NativeFloorProfile> read_native_floor_profile(const NativeRecordLookup& lookup,
                                                        std::int64_t floor_id);

}  // namespace quelmar
