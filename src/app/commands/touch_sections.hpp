#pragma once

// Two section bodies of the touch panels that stand in for the ribbon and
// side panels on tablets and phones: the model's native sheets as a list of
// finger-sized entries, and the rotation and tilt rows of the section box.

#include <optional>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek::commands {

struct TouchSheetEntry {
  ElementId sheet = 0;
  std::string text;  // "number — name", as the sheet now stands
  bool selected = false;
  friend bool operator==(const TouchSheetEntry&, const TouchSheetEntry&) = default;
};
// One entry per native sheet in ascending id order; `active_sheet` is the
// sheet of the active view tab, when that tab is a native sheet.
std::vector<TouchSheetEntry> touch_sheet_entries(const Model& model,
                                                 std::optional<ElementId> active_sheet);
// Draws the entries; a tap leaves that sheet in `open_request` (a later tap
// replaces it) for the panel to open once the section is drawn.
void show_touch_sheet_list(const Model& model, std::optional<ElementId> active_sheet,
                           std::optional<ElementId>& open_request);

// "Поворот" and "Наклон" with a slider each over -180..180 degrees; the
// angles are kept in radians. `changed` is set when a slider moved.
void show_section_box_angle_rows(float& rotation, float& tilt, bool& changed);

}  // namespace dorvek::commands
