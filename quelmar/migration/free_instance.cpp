/*
 * Describes a freely placed instance from the tables of a migration context and decides whether
 * one description can stand in for another. Describing undoes the placement first, so shapes are
 * compared in each instance's own frame, while height is compared apart from shape. Verification
 * of one id and the search over many ids run the same steps, so they accept the same instances. A
 * description points into its context's geometry, so the context must outlive it.
 */
#include "quelmar/migration/free_instance.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"

namespace quelmar {
namespace {

// The inverse of the instance's placement: turns a world point into the
// instance's own frame, R(−angle)·(p − origin).
Transform inverse_placement(double x, double y, double z, double angle) {
  // The origin is −R(−angle)·(x, y, z), so the placement point itself lands on zero. At (2, 3, 1)
  // with a quarter turn, c = 0 and s = 1 give the origin (−3, 2, −1), and the point (2, 3, 1) goes
  // to (3 − 3, −2 + 2, 0).
  const double c = std::cos(angle), s = std::sin(angle);
  Transform t;
  t.basis_x = {c, -s, 0};
  t.basis_y = {s, c, 0};
  t.basis_z = {0, 0, 1};
  t.origin = {-c * x - s * y, s * x - c * y, -z};
  return t;
}

// The description of `id` in `target` when it can stand in for `source`;
// the steps of `verified_instance_placement`, in its order.
std::optional<InstanceDescription> matching_description(
    const MigrationContext& target, std::int64_t id,
    const std::unordered_set<std::int64_t>& candidates, std::int64_t wanted_type,
    const InstanceDescription& source) {
  // The two lookups come first because describing an instance transforms its meshes and builds a
  // signature. An id without a type is refused here too, since an empty optional differs from any
  // number.
  if (!candidates.contains(id)) return std::nullopt;
  if (target.geometry.type_id_of(id) != wanted_type) return std::nullopt;
  auto description = describe_free_instance(target, id);
  if (!description || !instance_descriptions_match(source, *description)) return std::nullopt;
  return description;
}

// Overwrites `found` on every call, so a refused candidate leaves it empty and nothing of an
// earlier one remains.
bool candidate_matches(const MigrationContext& target, std::int64_t id,
                       const std::unordered_set<std::int64_t>& candidates, std::int64_t wanted_type,
                       const InstanceDescription& source,
                       std::optional<InstanceDescription>& found) {
  found = matching_description(target, id, candidates, wanted_type, source);
  return found.has_value();
}

}  // namespace

std::optional<InstanceDescription> describe_free_instance(const MigrationContext& context,
                                                          std::int64_t id) {
  const ModelGeometry& g = context.geometry;
  if (!context.listed(id)) return std::nullopt;
  const auto cls = g.classes.find(id);
  const ElementInfo* info = find_info(g, id);
  if (cls == g.classes.end() || info == nullptr) return std::nullopt;
  const auto type = g.type_id_of(id);
  if (!type) return std::nullopt;
  const auto family = find_type_family(g, *type);
  if (!family) return std::nullopt;
  const auto placement = g.movable.find(id);
  if (placement == g.movable.end() ||
      !std::ranges::all_of(placement->second, [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  const auto placed = g.instances.find(id);
  if (placed == g.instances.end()) return std::nullopt;

  const auto& [x, y, z, angle] = placement->second;
  const Transform to_own_frame = inverse_placement(x, y, z, angle);
  // Worked on as a copy, because the context is const and its instances must keep their world
  // transforms.
  std::vector<MeshInstance> own = placed->second;
  for (MeshInstance& instance : own)
    instance.transform = Transform::compose(to_own_frame, instance.transform);
  auto triangles = element_triangle_signature(g.meshes, own);
  // An empty signature is refused as well; otherwise two instances without triangles would count
  // as having the same shape.
  if (!triangles || triangles->empty()) return std::nullopt;
  return InstanceDescription{id, cls->second, info, *type, *family,
                             x,  y,           z,    angle, std::move(*triangles)};
}

bool same_parameter_values(const std::vector<std::pair<std::int64_t, ParamValue>>& a,
                           const std::vector<std::pair<std::int64_t, ParamValue>>& b) {
  // The search below runs only from `a` to `b`, so a parameter that `b` has in addition shows up
  // only in the sizes. The order of the entries does not matter.
  if (a.size() != b.size()) return false;
  return std::ranges::all_of(a, [&](const auto& entry) {
    return std::ranges::any_of(b, [&](const auto& other) {
      return other.first == entry.first && entry.second.approx_eq(other.second);
    });
  });
}

bool instance_descriptions_match(const InstanceDescription& a, const InstanceDescription& b) {
  if (a.class_name != b.class_name || a.type_id != b.type_id || a.family_id != b.family_id)
    return false;
  const ElementInfo& ia = *a.info;
  const ElementInfo& ib = *b.info;
  // A missing level never matches, not even another missing one, so a description without a level
  // does not match itself.
  if (!ia.level || ia.level != ib.level) return false;
  if (ia.created_phase != ib.created_phase || ia.demolished_phase() != ib.demolished_phase() ||
      ia.design_option() != ib.design_option() || ia.pinned != ib.pinned)
    return false;
  // Sets make the comparison independent of the order and repetition of references. The ids are
  // compared as numbers, so both files must use the same id for the same element.
  const std::set<std::pair<std::string, std::int64_t>> refs_a(ia.refs.begin(), ia.refs.end());
  const std::set<std::pair<std::string, std::int64_t>> refs_b(ib.refs.begin(), ib.refs.end());
  if (refs_a != refs_b) return false;
  if (!same_parameter_values(ia.params, ib.params)) return false;
  // The inverse placement takes z out of the triangles, so a difference in height shows only here.
  // The negated form also refuses a difference that is NaN.
  if (!(std::abs(a.z - b.z) <= kInstanceHeightToleranceFeet)) return false;
  return a.triangles == b.triangles;
}

std::optional<VerifiedInstancePlacement> verified_instance_placement(
    std::int64_t id, const std::unordered_set<std::int64_t>& eligible,
    const MigrationContext& target, std::int64_t wanted_type, const InstanceDescription& expected) {
  const auto found = matching_description(target, id, eligible, wanted_type, expected);
  if (!found) return std::nullopt;
  // The position and turn are the candidate's own; those of `expected` may differ and are not
  // passed on.
  return VerifiedInstancePlacement{found->id, found->x, found->y, found->z, found->angle};
}

std::optional<InstanceDescription> find_matching_native_instance(
    std::optional<std::int64_t> preferred, const MigrationContext& target,
    const std::unordered_set<std::int64_t>& candidates, std::int64_t wanted_type,
    const InstanceDescription& source) {
  std::optional<InstanceDescription> found;
  // A preferred id that fails does not end the search; the loop below goes on with the others.
  if (preferred && candidate_matches(target, *preferred, candidates, wanted_type, source, found))
    return found;
  for (const auto& [id, placements] : target.geometry.instances) {
    // Already refused above, and describing it again would give the same answer.
    if (preferred && id == *preferred) continue;
    if (candidate_matches(target, id, candidates, wanted_type, source, found)) return found;
  }
  return std::nullopt;
}

}  // namespace quelmar
