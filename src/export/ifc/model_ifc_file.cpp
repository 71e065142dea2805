/*
 * Turns a model into IFC text by giving export_model_ifc three callbacks: one for the identity,
 * one that writes a building model as STEP text, and one that builds the edited building model and
 * then goes through that same STEP callback. The callbacks capture locals of write_model_ifc_file
 * by reference, so they are usable only while that call runs.
 */
#include "src/export/ifc/model_ifc_file.hpp"

#include <utility>

#include "quelmar/ifc/step_writer/step_writer.hpp"
#include "src/export/ifc/edited_building_model.hpp"
#include "src/export/ifc/ifc_export_identity.hpp"
#include "src/export/ifc/ifc_left_out_notice.hpp"

namespace dorvek {

ModelIfcFile write_model_ifc_file(const Model& model,
                                  std::optional<std::uint64_t> created_seconds) {
  // The grid, on both roads: the editor keeps its lines in plan millimetres.
  std::vector<quelmar::StepGridAxis> grid;
  // Millimetres to feet: a line end at 3048 mm goes to the writer as 10.
  for (const GridLine& line : model.grids)
    grid.push_back({line.label,
                    {line.a[0] / 304.8, line.a[1] / 304.8},
                    {line.b[0] / 304.8, line.b[1] / 304.8}});
  quelmar::StepWriteReport report;
  IfcExportSteps steps;
  steps.export_context = ifc_export_identity;
  steps.write_ifc_step = [&](const quelmar::IfcModel& ifc, const IfcExportOptions& options) {
    quelmar::StepFileText file =
        quelmar::write_ifc_step(ifc, {.geometry = &options.geometry,
                                      .document_key = options.identity_hash,
                                      .created_seconds = created_seconds,
                                      .grid_axes = grid});
    // The callback returns just the text, so the report gets out through the enclosing local.
    report = file.report;
    return std::move(file.text);
  };
  steps.write_ifc4 = [&](const Model& edited, const IfcExportContext& context) {
    const quelmar::IfcModel ifc = edited_building_model(edited);
    // Cleaned wall layers come with the wall-join solids; until the editor
    // builds them every wall is written from its own meshes.
    const WallLayerMeshes walls;
    std::vector<std::pair<std::uint32_t, quelmar::Placement12>> scratch;
    // Must live until the writer returns, which is given a pointer to its geometry.
    const IfcExportOptions options{
        context.identity_hash,
        quelmar::collect_export_geometry(ifc, editor_element_geometry(edited, walls, scratch))};
    return steps.write_ifc_step(ifc, options);
  };
  // Has to run before the notice is made, because the callbacks fill the report during this call.
  std::string text = export_model_ifc(model, ifc_export_state(model), steps);
  return {std::move(text), ifc_left_out_notice(report)};
}

std::string write_model_ifc(const Model& model, std::optional<std::uint64_t> created_seconds) {
  return write_model_ifc_file(model, created_seconds).text;
}

}  // namespace dorvek
