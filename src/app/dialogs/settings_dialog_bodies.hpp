#pragma once

// The bodies of the find-and-replace and materials dialogs. As the other
// project dialogs, a body draws into the window the host built and fills
// its result slots; only the typed texts are edited in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/app/dialogs/project_dialogs_state.hpp"
#include "src/model/project_data/material_edits.hpp"

namespace dorvek {

struct FindReplaceResult {
  bool find = false;
  bool replace = false;
  bool close = false;
};

void find_replace_dialog_body(ProjectDialogsState& state, FindReplaceResult& result);

// One material as the materials dialog lists it.
struct MaterialRow {
  std::int64_t id = 0;
  std::string name;
  MaterialColour colour{};
  std::uint64_t users = 0;  // elements whose meshes show it
  friend bool operator==(const MaterialRow&, const MaterialRow&) = default;
};

struct MaterialsDialogResult {
  std::optional<std::pair<std::int64_t, MaterialColour>> colour;
  std::optional<std::string> create;  // trimmed, not empty
  std::optional<std::int64_t> select;
  bool close = false;
};

// The left column lists the rows whose name holds the search (without
// case); the right one shows the chosen row.
void materials_dialog_body(const std::vector<MaterialRow>& rows, ProjectDialogsState& state,
                           MaterialsDialogResult& result);

struct SnapsDialogResult {
  bool clear_override = false;
  bool close = false;
};

// The object snap settings, edited in place: `kinds` are the master switch
// then the six kinds (end points, midpoints, intersections, perpendicular,
// nearest point, grid lines), which cannot be changed while the master
// switch is off; `pending` the label of a one-shot override, if any.
void snaps_dialog_body(const std::array<bool*, 7>& kinds, bool& angle_snap,
                       const std::optional<std::string>& pending, SnapsDialogResult& result);

struct ShortcutsDialogResult {
  std::optional<std::size_t> run;  // the row of shortcut_rows() clicked
  bool close = false;
};

// The shortcut reference; `runnable` says for each row of shortcut_rows()
// whether its code runs a command (its code is then a button).
void shortcuts_dialog_body(std::string& search, const std::vector<bool>& runnable,
                           ShortcutsDialogResult& result);

// The alpha a transparency of `percent` (0 to 100) gives, never below 15,
// and the percent an alpha shows.
std::uint8_t alpha_of_transparency(int percent);
int transparency_of_alpha(std::uint8_t alpha);

}  // namespace dorvek
