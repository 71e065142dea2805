/*
 * Turns a model into the two inputs of its export: the context with the hashed identity, and the
 * state that chooses the writer.
 */
#include "src/export/ifc/ifc_export_identity.hpp"

#include "quelmar/container/reader.hpp"
#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/schema/file_records.hpp"

namespace dorvek {

IfcExportContext ifc_export_identity(const Model& model) {
  std::string text;
  if (model.source_file)
    if (const auto info = quelmar::basic_file_info(*model.source_file); info && info->guid)
      text = *info->guid;
  // Each fallback runs only while text is empty, so an empty GUID or project name is passed over
  // like a missing one.
  if (text.empty() && model.ifc && model.ifc->project_name) text = *model.ifc->project_name;
  if (text.empty()) text = model.name;
  return {quelmar::ifc_document_key_of(text), std::nullopt};
}

IfcExportState ifc_export_state(const Model& model) {
  IfcExportState state;
  state.ifc = model.ifc;
  state.has_added_elements = !model.custom_elements.empty() || !model.native_additions.empty();
  state.has_journal = !model.journal.empty();
  state.has_suppressed = !model.suppressed.empty();
  // Compared rather than tested for emptiness: locks equal to source_locks count as unchanged, and
  // dropping one of them counts as a change.
  state.has_wall_grid_locks = model.wall_grid.locks != model.wall_grid.source_locks;
  return state;
}

}  // namespace dorvek
