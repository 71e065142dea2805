#pragma once

// The dialog host's work for the project dialogs outside of drawing: opening
// them, the levels list they show, and applying what their bodies asked for.
// `App::show_dialogs` draws them and calls these after each body returns;
// tests call them directly.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/app/dialogs/project_dialog_bodies.hpp"
#include "src/app/dialogs/project_dialogs_state.hpp"

namespace dorvek {

struct App;
struct Model;

// The project's name, number and client as the model holds them now, its
// edits included; none for a text the file does not have.
struct ProjectIdentity {
  std::optional<std::string> name, number, client;
  friend bool operator==(const ProjectIdentity&, const ProjectIdentity&) = default;
};
ProjectIdentity project_identity(const Model& model);

// Begins a dialog window in the common way of the host: its title (already
// translated) is also its identity unless it has a "###" part, it is
// centred at first with a default size, with no collapse button. Its close
// box and Escape (while it has the focus) set `close`. The caller ends it
// whatever it returns.
bool begin_project_dialog(std::string_view title, float width, float height, bool resizable,
                          bool& close);

// Opens the dialog of `flag`, or closes it when it is open.
void toggle_project_dialog(App& app, bool DialogFlags::*flag);

// The model's levels by elevation, with their elevation in the display unit.
std::vector<LevelRow> level_rows(const Model& model);

// A working level `name` at `elevation_mm`: on success the add row offers
// the next level, the new level's floor plan opens and the levels dialog
// closes; a refusal is the status line and changes nothing.
void create_working_level(App& app, std::string_view name, double elevation_mm);

// The first time the dialog shows a document: its name, number and client
// from the model (a text the file lacks, or an empty one, keeps what was
// typed); the other texts carry over.
void sync_project_information(App& app);

// Writes the project information: the changed name, number and client as
// parameter edits of the project information element, undone as one step;
// all eight texts into the project data. A refused edit is said in the
// status line, never reported as done.
void apply_project_information(App& app);

// The model's phases then the project's own added ones, each with the
// number of elements created and demolished in it.
std::vector<PhaseRow> phase_rows(const App& app);

// A phase added to the project's own phases under the next free id (11
// when the model has no phases of its own). A name already used (compared
// without case), one past 1024 bytes or with control characters is refused
// in the status line.
void add_project_phase(App& app, std::string_view name);
// "×" of a phase added in the editor: removes it from the project data (a
// view phase naming it shows everything again). A phase of the file, or
// one that elements are created or demolished in, is refused in the status
// line and stays.
void remove_project_phase(App& app, std::int64_t id);

}  // namespace dorvek
