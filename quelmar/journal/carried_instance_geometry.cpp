/*
 * Compares the readings of one element in two models and returns the name of the first that
 * differs. Type and level come first, then the movable placement, then the placed meshes in order,
 * so an earlier difference hides later ones. Source ids pass through the id map; placements and
 * transforms agree within a tolerance, mesh contents only exactly.
 */
#include "quelmar/journal/carried_instance_geometry.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"

namespace quelmar {
namespace {

// No id stays no id, so it equals only another missing one; with a map of 9 to 11, 9 gives 11 and
// 70 stays 70.
std::optional<std::int64_t> mapped(std::optional<std::int64_t> id,
                                   const std::map<std::int64_t, std::int64_t>& id_map) {
  if (!id) return id;
  const auto to = id_map.find(*id);
  return to == id_map.end() ? id : std::optional(to->second);
}

// A NaN on either side makes this false, so it counts as a difference.
bool near(double a, double b) { return std::abs(a - b) <= kCarriedGeometryTolerance; }

bool same_transform(const Transform& a, const Transform& b) {
  for (const auto& [u, v] : {std::pair{a.basis_x, b.basis_x}, std::pair{a.basis_y, b.basis_y},
                             std::pair{a.basis_z, b.basis_z}, std::pair{a.origin, b.origin}})
    for (std::size_t k = 0; k < 3; ++k)
      if (!near(u[k], v[k])) return false;
  return true;
}

const GeometryMesh* mesh_at(const ModelGeometry& model, std::uint32_t index) {
  return index < model.meshes.size() ? &model.meshes[index] : nullptr;
}

}  // namespace

std::string carried_instance_difference(const ModelGeometry& source, std::int64_t from,
                                        const ModelGeometry& target, std::int64_t to,
                                        const std::map<std::int64_t, std::int64_t>& id_map) {
  if (mapped(source.type_id_of(from), id_map) != target.type_id_of(to)) return "type";
  const ElementInfo* info_from = find_info(source, from);
  const ElementInfo* info_to = find_info(target, to);
  // Infos missing on both sides agree; past this check, testing one pointer for null covers both.
  if ((info_from == nullptr) != (info_to == nullptr)) return "level";
  if (info_from != nullptr && mapped(info_from->level, id_map) != info_to->level) return "level";
  const auto moved_from = source.movable.find(from);
  const auto moved_to = target.movable.find(to);
  if ((moved_from == source.movable.end()) != (moved_to == target.movable.end()))
    return "placement";
  if (moved_from != source.movable.end())
    for (std::size_t k = 0; k < 4; ++k)
      if (!near(moved_from->second[k], moved_to->second[k])) return "placement";
  const auto placed_from = source.instances.find(from);
  const auto placed_to = target.instances.find(to);
  const std::size_t count_from =
      placed_from == source.instances.end() ? 0 : placed_from->second.size();
  const std::size_t count_to = placed_to == target.instances.end() ? 0 : placed_to->second.size();
  // Equal counts let one index serve both lists; above zero they also mean both iterators point at
  // an entry.
  if (count_from != count_to) return "meshes";
  for (std::size_t i = 0; i < count_from; ++i) {
    const MeshInstance& a = placed_from->second[i];
    const MeshInstance& b = placed_to->second[i];
    // Each index is looked up in its own model, so the two may differ as long as the contents
    // match.
    const GeometryMesh* mesh_a = mesh_at(source, a.mesh_index);
    const GeometryMesh* mesh_b = mesh_at(target, b.mesh_index);
    if (!mesh_a || !mesh_b || !same_transform(a.transform, b.transform) ||
        mesh_a->positions != mesh_b->positions || mesh_a->indices != mesh_b->indices)
      return fmt::format("mesh {}", i);
  }
  return {};
}

}  // namespace quelmar
