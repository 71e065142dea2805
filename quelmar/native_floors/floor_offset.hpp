#pragma once

// Raising or lowering one native floor of a Revit 2023 project against its
// level: the floor's header, element and graphics parts move by the change
// of its height offset in one commit pinned to the floor's partition, and
// the written project is read again to prove the floor stands where it was
// asked to, its parts still the plain extrusion of its profile. Floors other
// records may depend on (hosted elements, tags, dimensions: anything that
// stores the floor's id, and shaft openings, which cut it without storing
// it), floors split over partitions and floors that are not plain are
// refused, and nothing is written.

#include <cstdint>
#include <optional>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/native_floors/floor_profile.hpp"

namespace quelmar {

inline constexpr ReadLimits kNativeFloorLimits{2ULL << 30, 256ULL << 20, 256ULL << 20};

// The project with the floor's height offset set to `offset_ft`: the same
// bytes when the floor already has that offset. Refusals are "element {id}:
// {message}": "floor offset must be finite", "native floor offset is
// supported for Revit 2023", the outline's faults (floor_outline_checks.hpp),
// "active floor records are split across partitions", "floor sketch
// dependencies are unresolved", "expected a Revit 2023 element ID", "element
// {other} may depend on this floor", "floor offset is outside the supported
// coordinate range", "element {shaft} may depend on this floor" (a shaft
// opening's box reaches the floor where it is or where it goes), "native
// floor offset did not write its active partition: {report}", "floor profile
// did not round-trip at the requested offset", and those of the profile
// reader and the record transforms. Read and commit errors pass through.
RvtResult<SharedBytes> set_floor_offset(const SharedBytes& bytes, std::int64_t floor_id,
                                        double offset_ft);

// The same, for a caller that writes in turn on the bytes each write gave
// (a save moving several floors): where `carry` holds the bytes given, the
// floor's records are found through its index, and only the segments that
// hold them (and those of its sketch) are inflated; else every partition is
// scanned, as above, and indexed. On success `carry` holds the written bytes
// and their index, patched from the segments the commit rewrote (none when
// that cannot be), whatever it held before; on a refusal it is left as it
// was. The results are those of the call above.
RvtResult<SharedBytes> set_floor_offset(const SharedBytes& bytes, std::int64_t floor_id,
                                        double offset_ft, SegmentIndexCarry& carry);

struct FloorParts {
  DecodedRecord header;    // frame kind 0x65
  DecodedRecord graphics;  // frame kind 0x67
};

// The floor's current header and graphics parts, both in `partition`.
RvtResult<FloorParts> read_active_floor_parts(const NativeRecordLookup& lookup,
                                              std::int64_t floor_id, const std::string& partition);

// The ids the floor's boundary sketch is made of (the sketch, its plane and
// every sketch curve), in that order, or none when the sketch does not list
// them plainly or the floor has a span direction that is not among them.
std::optional<std::vector<std::int64_t>> collect_floor_sketch_dependencies(
    const ClassTable& classes, const DecodedRecord& sketch, const DecodedRecord& floor,
    std::int64_t sketch_id, std::int64_t sketch_plane_id);

// The first record of the run, other than the floor's and its sketch's,
// whose body holds `id32` as four little-endian bytes; bytes between the
// bodies do not count.
std::optional<std::int64_t> first_body_holding(const InflatedRun& run, std::uint32_t id32,
                                               std::int64_t floor_id,
                                               const std::vector<std::int64_t>& sketch_ids);

// Refuses with "element {other} may depend on this floor" when a header or
// element record of any other element than the floor and its sketch holds
// the floor's id as four little-endian bytes anywhere.
RvtResult<void> check_floor_dependents(const NativeRecordLookup& lookup, std::int64_t floor_id,
                                       const std::vector<std::int64_t>& sketch_ids);

}  // namespace quelmar
