/*
 * Walks the model's elements once, putting each through the optional filter, and hands every mesh
 * found to the visitor as a temporary record that borrows its data.
 */
#include "src/export/mesh_walk/export_walk.hpp"

namespace dorvek {

void walk_export_meshes(const Model& model, const WalkSolids& solids,
                        const std::function<bool(const Element&)>& on_element,
                        const std::function<void(const WalkedMesh&)>& visit) {
  for (const auto& [id, element] : model.elements) {
    if (on_element && !on_element(element)) continue;
    if (const auto solid = solids.find(id); solid != solids.end()) {
      if (solid->second.mesh) {
        visit({element, *solid->second.mesh, solid->second.placement, std::nullopt,
               solid->second.edges});
      }
      // Reached even when the solid's mesh is null: such an element yields nothing instead of
      // falling back to its own parts.
      continue;
    }
    for (const MeshPlacement& part : element.parts) {
      const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
      if (!mesh) continue;
      visit({element, *mesh, part.transform, part.mesh_index, {}});
    }
  }
}

}  // namespace dorvek
