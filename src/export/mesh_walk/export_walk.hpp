#pragma once

// The one way the exports visit the model's geometry: elements in ascending
// id; an element with a layer solid (a compound wall drawn layer by layer)
// gives exactly that solid and none of its own parts; otherwise each part
// whose mesh the model holds, in order. Placements are the twelve numbers
// of placement.hpp. Nothing is cached between walks.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/export/mesh_walk/placement.hpp"
#include "src/model/model.hpp"

namespace dorvek {

using MeshEdge = std::pair<std::uint32_t, std::uint32_t>;

// A layer solid as the walk takes it: borrowed from its owner.
struct WalkSolid {
  const quelmar::GeometryMesh* mesh = nullptr;
  Placement placement{};
  std::span<const MeshEdge> edges;  // the solid's own drawn edges
};
using WalkSolids = std::map<ElementId, WalkSolid>;

struct WalkedMesh {
  const Element& element;
  const quelmar::GeometryMesh& mesh;
  const Placement& placement;
  std::optional<std::uint32_t> mesh_index;  // none for a layer solid
  std::span<const MeshEdge> solid_edges;    // a layer solid's own edges
};

// Asks `on_element` (when given) of each element whether to visit it, then
// calls `visit` once for each of its meshes.
void walk_export_meshes(const Model& model, const WalkSolids& solids,
                        const std::function<bool(const Element&)>& on_element,
                        const std::function<void(const WalkedMesh&)>& visit);

}  // namespace dorvek
