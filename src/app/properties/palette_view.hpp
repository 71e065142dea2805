#pragma once

// What the properties palette knows of the window around it. The palette
// lives below the application object: the application describes its active
// view and lends its selection, status line and 3D view settings through
// these records each frame.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/model/document_identity.hpp"
#include "src/model/model_fwd.hpp"
#include "src/ui/offset_param_edits.hpp"

namespace dorvek {

struct View3d;
struct SharedRowsCache;       // element_params.hpp
struct CompatibleTypesCache;  // type_selector.hpp

enum class PaletteViewKind : std::uint8_t {
  None,
  FloorPlan,
  CeilingPlan,
  Default3d,
  SavedView3d,
  Section,
  Elevation,
  Schedule,
  Legend,
  EditorSheet,
  NativeSheet,
};

// The active view tab as the palette shows it with nothing selected.
struct PaletteView {
  PaletteViewKind kind = PaletteViewKind::None;
  // The level name of a plan, the name of a saved 3D view, section,
  // elevation or schedule; the sheet's number and name. Empty when the
  // view's record is not found.
  std::string name;
  std::string number;        // sheets
  bool record_found = true;  // saved 3D views, sections and sheets
  std::uint64_t hidden_temporarily = 0;
  // A section's line in plan (feet) and whether its far clip is on.
  std::optional<std::array<std::array<double, 2>, 2>> section_line;
  bool far_clip = false;
};

// The ids of the selected elements of each category label (untranslated),
// labels in byte order; ids the model does not hold are left out.
using CategoryMap = std::map<std::string, std::vector<ElementId>>;
CategoryMap category_map(const Model& model, const std::set<ElementId>& selection);

// Texts typed in multi-selection fields, kept with the selection they were
// typed for: a text never commits to another selection.
struct MultiEditTexts {
  std::vector<ElementId> selection;
  std::map<std::int64_t, std::string> texts;
};

// What the palette keeps between frames (owned by the application).
struct PaletteState {
  // The document the texts below were typed in: another model drops them.
  std::optional<DocumentIdentity> document;
  std::optional<std::string> category_filter;
  std::string param_filter;
  ParamEditTexts edit_texts;
  MultiEditTexts multi_edit_texts;
  // Titles of closed sections (the type dialog lends the same set).
  std::set<std::string> closed_sections;
  // Requests for the application: the type dialog and the project
  // parameter dialog.
  std::optional<ElementId> type_properties_target;
  bool project_parameters_open = false;
  // The rows the selected elements share, built once per selection, model
  // revision and language rather than every frame.
  std::shared_ptr<SharedRowsCache> shared_rows;
  // The types the working selection may switch to, asked of the model once
  // per selection, revision, language and document.
  std::shared_ptr<CompatibleTypesCache> compatible_types;
};

}  // namespace dorvek
