#pragma once

// The project dialogs between frames: which of them are open and what was
// typed into their add rows, so that a half-typed name survives a frame and
// a closed window. Plain data owned by the application object; reset when a
// model is adopted.

#include <cstdint>
#include <optional>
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
  friend bool operator==(const DialogFlags&, const DialogFlags&) = default;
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
};

}  // namespace dorvek
