#pragma once

// The one road from the export command and the MCP export tool to an IFC4
// STEP text. A model that is still exactly what was read from its Revit file
// is written from the building model built when it was opened, by the
// library's STEP writer, with the editor's meshes and cleaned wall layers in
// place of the geometry of the elements they cover; a model the user changed
// in any way is written by the editor's own IFC4 writer from the editor model.
//
// The writers and the wall-layer builder live with their subsystems; the
// entry takes them as steps so that it decides and gathers the geometry in
// one place whichever of them is present.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/export/ifc/editor_element_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// What the export needs to know of the editor model beyond its geometry.
struct IfcExportState {
  std::shared_ptr<const quelmar::IfcModel> ifc;  // the building model read with the file
  bool has_added_elements = false;               // elements added since opening
  bool has_journal = false;                      // edit journal not empty
  bool has_suppressed = false;                   // elements removed
  bool has_wall_grid_locks = false;
};

struct IfcExportContext {
  std::uint64_t identity_hash = 0;  // FNV-1a of the document's identity text
  std::optional<std::int64_t> next_element_id;
};

struct IfcExportOptions {
  std::uint64_t identity_hash = 0;
  quelmar::IfcExportGeometry geometry;
};

struct IfcExportSteps {
  std::function<IfcExportContext(const Model&)> export_context;
  std::function<std::string(const Model&, const IfcExportContext&)> write_ifc4;
  // Cleaned wall layers by wall element id.
  std::function<std::unordered_map<std::int64_t, WallLayerMesh>(const Model&)> wall_layer_solids;
  // The building model to write: the stored one itself, or an extended copy
  // (it may add geometry overrides of its own to the options).
  std::function<std::shared_ptr<const quelmar::IfcModel>(
      const Model&, const std::shared_ptr<const quelmar::IfcModel>&, IfcExportOptions&)>
      export_building_model;
  // The STEP text, time-stamped now.
  std::function<std::string(const quelmar::IfcModel&, const IfcExportOptions&)> write_ifc_step;
};

// True when the editor's own writer must write the model: anything added,
// edited, removed or locked since opening, or no building model to start from.
bool ifc_export_needs_editor_writer(const IfcExportState& state);

// The complete STEP text; it has no failure of its own.
std::string export_model_ifc(const Model& model, const IfcExportState& state,
                             const IfcExportSteps& steps);

}  // namespace dorvek
