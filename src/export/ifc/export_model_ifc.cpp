#include "src/export/ifc/export_model_ifc.hpp"

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

quelmar::SourceMesh source_of(const Mesh& mesh) { return {mesh.vertices, mesh.indices}; }

}  // namespace

bool ifc_export_needs_editor_writer(const IfcExportState& state) {
  return state.has_added_elements || state.has_journal || state.has_suppressed ||
         state.has_wall_grid_locks || !state.ifc || state.ifc->entities.empty();
}

std::string export_model_ifc(const Model& model, const IfcExportState& state,
                             const IfcExportSteps& steps) {
  const IfcExportContext context = steps.export_context(model);
  if (ifc_export_needs_editor_writer(state)) return steps.write_ifc4(model, context);

  const auto walls = steps.wall_layer_solids ? steps.wall_layer_solids(model)
                                             : std::unordered_map<std::int64_t, WallLayerMesh>{};
  // The instances of one element, as the geometry gathering reads them; kept
  // alive here for the span it hands out.
  std::vector<std::pair<std::uint32_t, quelmar::Placement12>> instances;
  quelmar::ElementGeometry source;
  source.wall_layers =
      [&](std::int64_t id) -> std::optional<std::pair<quelmar::SourceMesh, quelmar::Placement12>> {
    const auto it = walls.find(id);
    if (it == walls.end()) return std::nullopt;
    return std::pair{source_of(it->second.mesh), it->second.placement};
  };
  source.instances =
      [&](std::int64_t id) -> std::span<const std::pair<std::uint32_t, quelmar::Placement12>> {
    instances.clear();
    const auto it = model.elements.find(id);
    if (it != model.elements.end()) {
      for (const MeshPlacement& p : it->second.parts)
        instances.emplace_back(p.mesh_index, p.transform);
    }
    return instances;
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

  IfcExportOptions options{context.identity_hash,
                           quelmar::collect_export_geometry(*state.ifc, source)};
  const std::shared_ptr<const quelmar::IfcModel> to_write =
      steps.export_building_model ? steps.export_building_model(model, state.ifc, options)
                                  : state.ifc;
  return steps.write_ifc_step(*to_write, options);
}

}  // namespace dorvek
