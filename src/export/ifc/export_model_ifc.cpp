/*
 * Asks for the export context, then either hands the model straight to the IFC4 writer or gathers
 * the editor's meshes into options for the STEP writer.
 */
#include "src/export/ifc/export_model_ifc.hpp"

namespace dorvek {

bool ifc_export_needs_editor_writer(const IfcExportState& state) {
  // The null test must come before the entities test, and the early return it causes is what lets
  // export_model_ifc dereference state.ifc further down.
  return state.has_added_elements || state.has_journal || state.has_suppressed ||
         state.has_wall_grid_locks || !state.ifc || state.ifc->entities.empty();
}

std::string export_model_ifc(const Model& model, const IfcExportState& state,
                             const IfcExportSteps& steps) {
  const IfcExportContext context = steps.export_context(model);
  if (ifc_export_needs_editor_writer(state)) return steps.write_ifc4(model, context);

  const WallLayerMeshes walls =
      steps.wall_layer_solids ? steps.wall_layer_solids(model) : WallLayerMeshes{};
  std::vector<std::pair<std::uint32_t, quelmar::Placement12>> scratch;
  const quelmar::ElementGeometry source = editor_element_geometry(model, walls, scratch);

  IfcExportOptions options{context.identity_hash,
                           quelmar::collect_export_geometry(*state.ifc, source)};
  // Runs after the geometry is gathered and before the write, since this step may still change
  // options.
  const std::shared_ptr<const quelmar::IfcModel> to_write =
      steps.export_building_model ? steps.export_building_model(model, state.ifc, options)
                                  : state.ifc;
  return steps.write_ifc_step(*to_write, options);
}

}  // namespace dorvek
