#include "src/export/ifc/editor_element_geometry.hpp"

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

quelmar::SourceMesh source_of(const Mesh& mesh) { return {mesh.vertices, mesh.indices}; }

}  // namespace

quelmar::ElementGeometry editor_element_geometry(
    const Model& model, const WallLayerMeshes& walls,
    std::vector<std::pair<std::uint32_t, quelmar::Placement12>>& scratch) {
  quelmar::ElementGeometry source;
  source.wall_layers =
      [&](std::int64_t id) -> std::optional<std::pair<quelmar::SourceMesh, quelmar::Placement12>> {
    const auto it = walls.find(id);
    if (it == walls.end()) return std::nullopt;
    return std::pair{source_of(it->second.mesh), it->second.placement};
  };
  source.instances =
      [&](std::int64_t id) -> std::span<const std::pair<std::uint32_t, quelmar::Placement12>> {
    scratch.clear();
    const auto it = model.elements.find(id);
    if (it != model.elements.end()) {
      for (const MeshPlacement& p : it->second.parts)
        scratch.emplace_back(p.mesh_index, p.transform);
    }
    return scratch;
  };
  // Element parts index the document's geometry; only models built without
  // one (made by hand, or by readers that predate it) keep their meshes in
  // the older catalogue list.
  source.mesh = [&](std::uint32_t position) -> std::optional<quelmar::SourceMesh> {
    if (model.catalog.geometry) {
      const quelmar::GeometryMesh* mesh = model.mesh(position);
      if (!mesh) return std::nullopt;
      return quelmar::SourceMesh{mesh->positions, mesh->indices};
    }
    if (position >= model.catalog.meshes.size()) return std::nullopt;
    return source_of(model.catalog.meshes[position]);
  };
  return source;
}

}  // namespace dorvek
