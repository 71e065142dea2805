#pragma once

// A new native instance of a loaded family type, placed in plan. Revit
// stores an instance as three records that only Revit could build from the
// family; a free-standing instance of the same type already in the project
// is therefore the prototype: its records are copied under the new id (the
// old id renewed throughout them), and the copy's transform, origin,
// reference direction and boxes are set to the new placement. Prototypes
// whose position Revit derives from something else (hosted, line-based,
// nested or grouped instances, in-place families, host-system categories)
// are refused with the reason, before anything is written.
//
// The editor journals the same placement as a Copy of the prototype and a
// Rotate of the copy; this writer makes it in one commit and reads the
// result back, so that a click can be refused with the writer's own reason
// and a caller without a journal (an agent, a test) can place an instance.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/writeback/commit_request.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"

namespace quelmar {

struct FamilyInstancePlacement {
  std::int64_t prototype = 0;  // a model element: an instance of the type to place
  Point3 offset{};             // the new origin minus the prototype's, feet
  double turn = 0;  // radians, counter-clockwise about the vertical through the new origin
};

// Where an instance stands and what it is, as its element record says.
struct FamilyInstanceReading {
  std::int64_t id = 0;
  std::int64_t type_id = 0;  // the instance's family type (`m_symbolId`)
  InstanceTransform transform;
};

struct PlacedFamilyInstance {
  CommitReport report;  // the new bytes and what the commit wrote
  FamilyInstanceReading placed;
};

// Agreement of a read-back transform with the one asked for, per number.
inline constexpr double kPlacementTolerance = 1e-9;

// The three record edits that make `new_id` from the prototype, for a
// caller that commits them with others. Never fails; the edits refuse.
std::vector<RecordEdit> family_instance_placement_edits(const FamilyInstancePlacement& placement,
                                                        std::int64_t new_id);

// The type and transform of an instance of the file. Refused "element {id}
// has no element record" when no record names it, "element {id} is not a
// family instance" when its record has no instance information; the
// transform reader's text (MalformedData) when it does not read.
RvtResult<FamilyInstanceReading> read_family_instance(const RvtFile& file, std::int64_t id);

// What differs between a read-back instance and the one asked for ("type
// {read} instead of {wanted}", "orientation", "origin", within
// `kPlacementTolerance`); empty when nothing does.
std::string placement_difference(const FamilyInstanceReading& read,
                                 const FamilyInstanceReading& wanted);

// A placing commit's new bytes opened as a file whose element table must
// list `id`, then given to `read` for the instance; the bytes go back to the
// report whatever was found. Failures come as VerificationFailed "placed
// instance does not read back: {what}", with the display text of an error
// of `read` as {what} (one that is already VerificationFailed passes as it is).
RvtResult<FamilyInstanceReading> read_back_placed_instance(
    CommitReport& report, std::int64_t id,
    const std::function<RvtResult<FamilyInstanceReading>(const RvtFile&)>& read);

// Places the instance in a copy of the file's bytes under the next free id
// and reads it back. Refusals, nothing written: "placement is not finite",
// "prototype {id} is not a model element", the reading's errors for the
// prototype, and the move guard's or the commit's reason (a hosted
// instance, "element of an in-place family: ...", "{category} instances
// belong to their host system: ..."). After the commit, VerificationFailed
// "placed instance does not read back: {what}" when the element table does
// not list the new id, or its record's type or transform is not the one
// asked for.
RvtResult<PlacedFamilyInstance> place_family_instance(const RvtFile& file,
                                                      const FamilyInstancePlacement& placement);

}  // namespace quelmar
