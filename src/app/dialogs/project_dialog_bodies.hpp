#pragma once

// The bodies of the units, levels and project information dialogs. A body
// only draws its widgets into the window the host built and fills the
// result slots; the host applies them after the body returns. Only the
// inputs the user types (the add row, the project information texts) and
// the unit choices, which take effect at once, are edited in place.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/dialogs/project_dialogs_state.hpp"
#include "src/model/project_data/editor_state.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_info.hpp"
#include "src/model/project_data/project_units.hpp"

namespace dorvek {

struct UnitsDialogResult {
  bool length_changed = false;
  bool close = false;
};

// The unit rows; a stored unit the table does not know shows the row's
// default with a note under the grid, and stays as stored until the user
// picks one.
void units_dialog_body(LengthUnit& length, ProProjectUnits& units, UnitsDialogResult& result);

// One level as the levels dialog lists it.
struct LevelRow {
  std::size_t index = 0;  // in the model's level list
  std::string label;      // the name, a working level's with " · DOR.VEK"
  std::string elevation;  // in the display length unit
};

struct LevelsDialogResult {
  // The floor plan (false) or the ceiling plan (true) of a level by index.
  std::optional<std::pair<std::size_t, bool>> open_view;
  std::optional<std::size_t> rename;
  // A name and an elevation in millimetres, checked by the model.
  std::optional<std::pair<std::string, double>> create;
  bool bad_elevation = false;
  bool close = false;
};

void levels_dialog_body(const std::vector<LevelRow>& rows, ProjectDialogsState& state,
                        LevelsDialogResult& result);

struct ProjectInfoResult {
  bool apply = false;
  bool close = false;
};

void project_info_dialog_body(ProProjectInfo& info, ProjectInfoResult& result);

// One phase as the phases dialog lists it, with the number of elements
// created and demolished in it.
struct PhaseRow {
  std::int64_t id = 0;
  std::string name;
  std::size_t created = 0;
  std::size_t demolished = 0;
  // Added in the editor: its row offers "×" to remove it. The file's own
  // phases have no writer that could remove one (each is in the project's
  // phase sequence and named by its views and elements); the dialog says so
  // under the rows.
  bool removable = false;
};

struct PhasesDialogResult {
  std::optional<std::string> add;      // trimmed, not empty
  std::optional<std::int64_t> remove;  // the id of a removable row
  bool filter_changed = false;
  bool close = false;
};

// The view phase is one of `rows` or none ("Последняя (все)").
void phases_dialog_body(const std::vector<PhaseRow>& rows, ProjectDialogsState& state,
                        PhaseFilter& filter, std::optional<std::int64_t>& view_phase,
                        PhasesDialogResult& result);

// The translated label of a phase filter mode.
std::string phase_filter_label(PhaseFilter filter);

}  // namespace dorvek
