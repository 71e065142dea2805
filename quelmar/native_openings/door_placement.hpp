#pragma once

// Whether two revisions of a door differ by nothing but a move along its
// straight host wall: the door position transfer refuses anything else, and
// the opening calibration takes the three numbers the comparison gives.
// Feet as stored; the tolerance is 1e-7 ft. Read-only; refusals are
// MalformedData with the quoted texts.

#include <cstdint>

#include "quelmar/base/error.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/opening_position.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The door and its wall in the source records: a door family instance hosted
// by a wall (a class descending from `VWall`) that holds exactly one cut of
// that door with `m_bCutSomething` 1. "native record (kind, id) is missing"
// for an absent record; "expected a native door and its single reciprocal
// wall cut" otherwise.
RvtResult<void> require_door_hosted_by_wall(const ClassTable& classes, std::int64_t wall_id,
                                            std::int64_t door_id, const NativeRecordMap& source);

struct PlacementTranslation {
  double wall_start = 0;         // s0 of the wall's line
  double source_host_param = 0;  // the door's t in the source
  double donor_host_param = 0;   // and in the donor
};

// The door moved between `source` and `donor` by a translation along its
// straight horizontal wall alone, its origin, transform origin and both
// boxes (kinds 101 and 103) following by the same vector: "native opening
// positions differ by more than translation along the host", "native
// opening bounds do not follow the placement", the wall line's and the
// position readers' refusals, or "native record (kind, id) is missing".
RvtResult<PlacementTranslation> check_placement_translation(const ClassTable& classes,
                                                            std::int64_t wall_id,
                                                            std::int64_t door_id,
                                                            const NativeRecordMap& source,
                                                            const NativeRecordMap& donor);

}  // namespace quelmar
