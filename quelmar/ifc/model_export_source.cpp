/*
 * Copies each element's mesh instances into the export's form once, then answers lookups from that
 * copy and, for meshes, from the geometry model itself.
 */
#include "quelmar/ifc/model_export_source.hpp"

namespace quelmar {

ModelExportSource::ModelExportSource(const ModelGeometry& geometry) : geometry_(&geometry) {
  for (const auto& [id, placed] : geometry.instances) {
    auto& out = instances_[id];
    out.reserve(placed.size());
    // Both keep basis x, y, z, then the origin.
    for (const MeshInstance& instance : placed)
      out.push_back({instance.mesh_index, instance.transform.to_array()});
  }
}

ElementGeometry ModelExportSource::source() const {
  ElementGeometry out;
  // Both lookups hold `this`: a copied or moved object does not take them along.
  out.instances =
      [this](std::int64_t id) -> std::span<const std::pair<std::uint32_t, Placement12>> {
    const auto found = instances_.find(id);
    if (found == instances_.end()) return {};
    return found->second;
  };
  out.mesh = [this](std::uint32_t position) -> std::optional<SourceMesh> {
    // With three meshes, position 2 is the last answered; 3 gives none.
    if (position >= geometry_->meshes.size()) return std::nullopt;
    const GeometryMesh& mesh = geometry_->meshes[position];
    return SourceMesh{mesh.positions, mesh.indices};
  };
  return out;
}

}  // namespace quelmar
