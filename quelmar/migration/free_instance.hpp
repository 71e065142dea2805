#pragma once

// Freely placed family instances of a file, described so that two of them
// can be told interchangeable: same class, type, family, level, phases,
// design option, pin state, references, parameter values, height and shape
// in the instance's own frame. Where an instance stands in plan and how it
// is turned are not compared: that is what a copy of it changes. Migration
// uses this to find, in a file of another release, the native instance it
// can copy in place of one it cannot carry over.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "quelmar/migration/migration_context.hpp"
#include "quelmar/migration/triangle_signature.hpp"

namespace quelmar {

struct InstanceDescription {
  std::int64_t id = 0;
  std::string class_name;
  const ElementInfo* info = nullptr;  // into the described context's geometry
  std::int64_t type_id = 0;
  std::int64_t family_id = 0;
  double x = 0, y = 0, z = 0;   // feet
  double angle = 0;             // radians about the vertical
  TriangleSignature triangles;  // placed meshes taken into the instance's frame
};

// Heights agree within this many feet.
inline constexpr double kInstanceHeightToleranceFeet = 1e-8;

// None unless `id` is listed in the element table, has a class, an
// information record, a type with a family, a finite movable placement and
// placed meshes whose shape reads.
std::optional<InstanceDescription> describe_free_instance(const MigrationContext& context,
                                                          std::int64_t id);

// Same parameters: equally many, and every one of `a` has one of the same
// id in `b` with an equal value (doubles within 1e-8).
bool same_parameter_values(const std::vector<std::pair<std::int64_t, ParamValue>>& a,
                           const std::vector<std::pair<std::int64_t, ParamValue>>& b);

bool instance_descriptions_match(const InstanceDescription& a, const InstanceDescription& b);

// A native instance verified to stand in for another, and where it stands:
// its own stored position (feet) and turn about the vertical (radians).
struct VerifiedInstancePlacement {
  std::int64_t id = 0;
  double x = 0, y = 0, z = 0;
  double angle = 0;

  friend bool operator==(const VerifiedInstancePlacement&,
                         const VerifiedInstancePlacement&) = default;
};

// `id` checked as a stand-in for `expected`, each step only when the one
// before held: it is among `eligible` (an empty set admits nothing), its type
// in `target`'s geometry is `wanted_type` exactly, it is described as a free
// instance there, and that description matches `expected`. (The migration
// calls these steps reading the instance's placement and matching two
// placements: `describe_free_instance` and `instance_descriptions_match`.)
std::optional<VerifiedInstancePlacement> verified_instance_placement(
    std::int64_t id, const std::unordered_set<std::int64_t>& eligible,
    const MigrationContext& target, std::int64_t wanted_type, const InstanceDescription& expected);

// The first element of `target` that can stand in for `source`: the
// preferred id first, then the elements with placed meshes in ascending id
// order (the preferred one not again). It must be among `candidates`, be of
// `wanted_type`, and have a description that matches the source's.
std::optional<InstanceDescription> find_matching_native_instance(
    std::optional<std::int64_t> preferred, const MigrationContext& target,
    const std::unordered_set<std::int64_t>& candidates, std::int64_t wanted_type,
    const InstanceDescription& source);

}  // namespace quelmar
