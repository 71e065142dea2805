#pragma once

// Merging what a view canvas picked into the selection, by the keyboard
// modifiers held at the click: Shift takes the picked elements out, Ctrl
// adds them, a plain click replaces the selection (an empty pick clears it).
// Shift wins when both are held, as the status bar's hint says.

#include <cstdint>
#include <set>

namespace dorvek {

struct SelectionModifiers {
  bool shift = false;
  bool ctrl = false;
};

// True when the selection changed.
bool apply_selection_pick(std::set<std::int64_t>& selection, const std::set<std::int64_t>& picked,
                          SelectionModifiers modifiers);

}  // namespace dorvek
