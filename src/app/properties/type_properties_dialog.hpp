#pragma once

// The window "Свойства типа — {name}" that "Изменить тип" in the palette
// opens: the family and type of the selection's one type, with the rename
// and duplicate buttons, above the type parameter grid, whose structure row
// opens the assembly window. Drawn once per frame while a type is chosen; after the
// window is drawn the grid's queued edits are applied through
// `Model::apply_edit` (two or more as one undo step) and the outcome goes to
// the window's status line.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "src/app/properties/property_edit_state.hpp"
#include "src/model/model.hpp"
#include "src/ui/offset_param_edits.hpp"

namespace dorvek {

// Whether the dialog has anything to show for the type: parameters the
// model lists for it or a layered structure. The reason when it has not.
[[nodiscard]] std::optional<std::string> type_dialog_refusal(const Model& model, ElementId type);

// Applies what the grid queued: its edits through `Model::apply_edit`, two
// or more folded into one undo step; `status` says what came of the last
// one, as the user reads the line after each (or gives the grid's message
// about a text it could not read). True when the model changed.
bool apply_type_grid_edits(Model& model, PropertyEditState& edits, std::string& status);

// What the window asks of the windows it leads to, for its host to open
// after it is drawn: the rename of the type, its duplicate under a proposed
// name, and the assembly window of its layers.
struct TypeDialogRequests {
  ElementId type = 0;
  bool rename = false;
  bool duplicate = false;
  bool assembly = false;
};

// The name "Копировать…" proposes for a duplicate of a type named `name`.
std::string proposed_duplicate_name(std::string_view name);

struct TypeDialogHost {
  Model* model = nullptr;
  std::set<std::string>* sections = nullptr;  // shared with the palette
  ParamEditTexts* edit_texts = nullptr;       // shared with the palette
  std::string* status = nullptr;
  bool model_changed = false;  // set when an edit was applied
  // Where the grid's edits go instead of the model while the window's save
  // runs (none: made at once).
  PropertyEditState* held_edits = nullptr;
  TypeDialogRequests requests;
};

// The window is open while `type` is set; closing it resets `type`.
void type_properties_dialog_ui(std::optional<ElementId>& type, TypeDialogHost& host);

// How many times the window was drawn into the texture it is shown from: a
// test's view of whether an unchanged frame cost a redraw.
int type_properties_window_redraws();

// The body of the window, drawn into the current window, then its edits
// applied (what the window runs between its begin and end; the tests draw it
// in a window of their own).
void type_properties_body(ElementId type, TypeDialogHost& host);

}  // namespace dorvek
