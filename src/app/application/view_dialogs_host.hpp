#pragma once

// The dialog host's work for the view dialogs outside of drawing: what
// they list and what their requests do to the view table, the project data
// copies and the selection. `App::show_dialogs` draws them and calls these
// after each body returns; tests call them directly.
//
// A change of what a view shows (its hidden categories, a rule, a template)
// drops the active view's worked-out visibility, so the next frame works it
// out again and the plan and 3D views draw the change.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "src/app/dialogs/view_dialog_bodies.hpp"
#include "src/app/services/view_ref.hpp"

namespace dorvek {

struct App;
struct Model;

// Elements per category label: every current element, except those a
// saved 3D view `view` does not show.
CategoryCounts category_counts(const Model& model, const std::optional<ViewRef>& view);

// The visibility dialog for the active view tab with a working copy of its
// hidden categories; nothing without a model or a tab, or on a schedule tab.
// Another press closes it.
void toggle_visibility_dialog(App& app);

// "ОК" and "Применить": the working copy becomes the view's hidden categories.
void apply_visibility_draft(App& app);

// "Добавить фильтр": the rule of the new-rule row appended, its name and
// value emptied. A name with control characters, past 1,024 bytes or
// equal to another rule's (without case) is refused in the status line and
// nothing changes; a blank one takes the numbered default.
void add_filter_rule(App& app);
// Removes rule `index`; nothing for an index past the list.
void delete_filter_rule(App& app, std::size_t index);

// A template applied to the active view: its hidden categories, the
// annotation flags and thin lines; nothing without an active view.
void apply_view_template(App& app, const ViewTemplate& view_template);
// The active view's settings saved as a template of the typed name; a
// name that is blank, too long, with control characters or that another
// template has (without case) is refused in the status line.
void save_view_template(App& app);

// The selection becomes every current element of category `label`.
void select_category_elements(App& app, const std::string& label);

// The work plane set on level `index`: the grid shown, that level's floor
// plan opened, the window closed.
void choose_work_plane_level(App& app, std::size_t index);

// The model categories each view hides, as the project data keeps them,
// and the reverse; a stored key that names no view is dropped.
std::map<std::string, std::vector<std::string>> stored_view_categories(const App& app);
void restore_view_categories(App& app,
                             const std::map<std::string, std::vector<std::string>>& stored);

// The windows, drawn while their flags are set.
void visibility_window(App& app);
void view_templates_window(App& app);
void object_styles_window(App& app);
void work_plane_window(App& app);

}  // namespace dorvek
