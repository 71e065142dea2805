#pragma once

// A new native instance of a loaded family type, taken from another project
// file of the same release (the sample) when this project holds no instance
// of the type to copy. The sample's instance is first placed in a scratch
// copy of the sample by the same-file writer, so that its transform, origin
// and boxes are set by the code every placement uses; its stored records are
// then carried into this project under a new id, with every element id they
// refer to made an id of this project:
//   - ids the caller maps (the type, its family, the level: elements the two
//     files know under ids the caller has matched) become the mapped ids,
//     each of which must be an element of the same class here;
//   - every other id must name the same element here: the same id with the
//     same records, byte for byte (a phase, a style, a material, the
//     project's location, saved with the project both files come from).
// A reference that is neither is refused, naming the element, rather than
// written as an id that means something else here or nothing at all. The
// records go in through the commit, whose read-back verifies the written
// streams; the new instance is then read again from the new bytes.

#include <cstdint>
#include <map>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/family_instance_placement.hpp"

namespace quelmar {

struct SampleInstancePlacement {
  std::int64_t sample_instance = 0;  // a free-standing instance of the sample file
  Point3 offset{};                   // the new origin minus the sample instance's, feet
  double turn = 0;  // radians, counter-clockwise about the vertical through the new origin
  // Sample element id → this project's element id.
  std::map<std::int64_t, std::int64_t> id_map;
};

struct PlacedSampleInstance {
  CommitReport report;           // this project's new bytes and what the commit wrote
  FamilyInstanceReading placed;  // the new instance as the new bytes read
  // Every element the written records refer to: sample id → this project's id.
  std::map<std::int64_t, std::int64_t> references;
};

// Refusals, nothing written: "placement is not finite"; NotSupported "the
// sample's schema differs from this project's" (Formats/Latest); the
// same-file writer's refusals for the sample instance; Refused "sample
// element {id} ({class}) has no counterpart in this project", "... differs
// from this project's element {id}" and "sample element {id} ({class}) is
// mapped to {id}, which is no {class} of this project"; NotSupported
// "sample element {id} is named where its id cannot be mapped to {id}" for
// a mapped id the record also keeps as a plain number; "this project has no
// partition to hold the instance"; the commit's reason. After the commit,
// VerificationFailed "placed instance does not read back: {what}", among
// them "its {type|level|placement|meshes|mesh i} is not the sample's" when
// the geometry extraction reads the new instance otherwise than the copy.
RvtResult<PlacedSampleInstance> place_instance_from_sample(
    const RvtFile& sample, const RvtFile& project, const SampleInstancePlacement& placement);

}  // namespace quelmar
