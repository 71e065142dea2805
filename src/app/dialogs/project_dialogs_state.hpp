#pragma once

// The project dialogs between frames: which of them are open and what was
// typed into their add rows, so that a half-typed name survives a frame and
// a closed window. Plain data owned by the application object; reset when a
// model is adopted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace dorvek {

// One flag per dialog that is simply open or closed (true = open).
struct DialogFlags {
  bool units = false;
  bool levels = false;
  bool project_info = false;
  bool phases = false;
  bool find_replace = false;
  bool materials = false;
  bool snaps = false;
  bool shortcuts = false;
  // The visibility and graphics overrides of one view; its view and its
  // working copy of hidden categories are the application's
  // (project_dialog_data.hpp).
  bool visibility = false;
  bool view_templates = false;
  bool object_styles = false;
  bool work_plane = false;
  bool global_params = false;
  // The selection filter and the select-by-code window, with their inputs
  // below.
  bool selection_filter = false;
  bool select_by_code = false;
  bool project_params = false;
  friend bool operator==(const DialogFlags&, const DialogFlags&) = default;
};

// The project parameters dialog's list filter and creation form. They last
// as long as the application, across documents too, so a second parameter
// of the same settings needs only a new name.
struct ProjectParamsForm {
  std::string search;
  bool only_bound = true;  // hide definitions bound to no category
  bool form_open = false;
  std::string new_name;
  std::int64_t new_group_id = -5000175;  // "Данные"
  std::size_t new_spec_index = 0;        // a row of the data-type choices
  bool new_is_instance = true;
  std::string new_hint;
  std::set<std::int64_t> new_categories;
  friend bool operator==(const ProjectParamsForm&, const ProjectParamsForm&) = default;
};

// The duplicate window of a type: the type copied and the new name as typed.
struct TypeDuplication {
  std::int64_t source = 0;
  std::string name;
};

struct ProjectDialogsState {
  DialogFlags flags;
  // The add row of the levels dialog: the name and the elevation in
  // millimetres as typed.
  std::string new_level_name = "Этаж +1";
  std::string new_level_elevation = "3300";
  // The document (its name as opened) whose project information last filled
  // the dialog's name, number and client; a refill happens once per document.
  std::optional<std::string> info_synced_for;
  // The add row of the phases dialog.
  std::string new_phase_name;
  // Find and replace: the search and the replacement texts, kept when the
  // window closes.
  std::string find_text;
  std::string replace_text;
  // The materials dialog: the search, the new material's name as typed and
  // the material chosen in the list (the list's first when none is).
  std::string material_search;
  std::string new_material_name;
  std::optional<std::int64_t> chosen_material;
  // The shortcut reference's search, kept when the window closes.
  std::string shortcut_search;
  // The model-category search of the visibility dialog.
  std::string category_search;
  // The global parameters' add row: name, value and unit as typed (the
  // unit stays for the next one).
  std::string new_global_name;
  std::string new_global_value;
  std::string new_global_unit = "мм";
  // The categories the selection filter keeps, ticked.
  std::set<std::string> kept_categories;
  // The codes typed into the select-by-code window.
  std::string element_codes;
  ProjectParamsForm params_form;
  // The type whose layers the assembly window shows, and the duplicate
  // window while it is open; both are the type properties window's.
  std::optional<std::int64_t> assembly_type;
  std::optional<TypeDuplication> duplication;
};

}  // namespace dorvek
