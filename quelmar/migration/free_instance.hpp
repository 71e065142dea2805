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

// The first element of `target` that can stand in for `source`: the
// preferred id first, then the elements with placed meshes in ascending id
// order (the preferred one not again). It must be among `candidates`, be of
// `wanted_type`, and have a description that matches the source's.
std::optional<InstanceDescription> find_matching_native_instance(
    std::optional<std::int64_t> preferred, const MigrationContext& target,
    const std::unordered_set<std::int64_t>& candidates, std::int64_t wanted_type,
    const InstanceDescription& source);

}  // namespace quelmar
