#pragma once

// The dialog host's work for the find-and-replace and materials dialogs
// outside of drawing: what they list and what their requests do to the
// application and the model. `App::show_dialogs` draws them and calls these
// after each body returns; tests call them directly.

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/app/dialogs/settings_dialog_bodies.hpp"

namespace dorvek {

struct App;
struct Model;

// Find: with a model and a search text that is not blank, the selection
// becomes every current element whose display name, or else a text
// parameter, holds the trimmed text without case; the status line says how
// many. Nothing at all otherwise.
void find_elements(App& app);

// Replace: the trimmed search text replaced in the note texts by the
// replacement as typed, one undo step (src/model/edits/note_texts.hpp);
// the status line gives the number of notes or the refusal. Nothing without
// a model or with a blank search text.
void replace_in_notes(App& app);

// Every material the model's colour list knows or a mesh part of a current
// element shows, once, with the number of elements showing it: most used
// first, equal counts by name.
std::vector<MaterialRow> material_rows(const Model& model);

// The materials dialog's requests; each says what it did in the status line.
void recolour_material(App& app, std::int64_t id, MaterialColour colour);
void create_project_material(App& app, std::string_view name);
void select_material_elements(App& app, std::int64_t id);

// The windows, drawn while their flags are set.
void find_replace_window(App& app);
void materials_window(App& app);
void snaps_window(App& app);
void shortcuts_window(App& app);

// Runs the command of row `row` of the shortcut reference as if its code
// had been typed, closing the reference; nothing for a row whose code runs
// no command.
void run_shortcut_row(App& app, std::size_t row);

}  // namespace dorvek
