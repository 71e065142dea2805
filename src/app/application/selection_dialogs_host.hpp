#pragma once

// The dialog host's work for the selection filter, the select-by-code
// window and the global parameters: opening them, what they list and what
// their requests do. `App::show_dialogs` draws them and calls these after
// each body returns; tests call them directly.

#include <cstddef>
#include <string_view>

#include "src/app/dialogs/view_dialog_bodies.hpp"

namespace dorvek {

struct App;

// The selected elements per category; ids the model no longer has are left out.
CategoryCounts selected_category_counts(const App& app);

// The selection filter with every category of the selection ticked; nothing
// without a model or a selection. Another press closes it.
void toggle_selection_filter(App& app);
// "ОК": the selection keeps the elements of the ticked categories that the
// model still has; the status line gives how many.
void apply_selection_filter(App& app);

// "ОК" of the select-by-code window: the elements the codes name, that the
// active saved 3D view (if one is active) does not hide, become the
// selection and the window closes; with none the selection stays and the
// window too. The status line says what was selected, missing, invalid and
// hidden.
void select_by_codes(App& app);

// "+ Добавить": a global parameter of the trimmed name, value and unit with
// no note; the name and value are emptied, the unit stays. A blank name
// does nothing; one too long, with control characters or that another
// parameter has (without case) is refused in the status line.
void add_global_param(App& app);
void remove_global_param(App& app, std::size_t index);

void selection_filter_window(App& app);
void select_by_code_window(App& app);
void global_params_window(App& app);

}  // namespace dorvek
