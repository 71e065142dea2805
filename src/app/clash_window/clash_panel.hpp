#pragma once

// The content of the clash window, drawn anew each frame in whichever
// container the window chose. It reads and edits the clash state (run
// settings, filters, reviews) in place and returns at most one request a
// frame for what it cannot do itself: moving the 3D view, the report menu.

#include <cstdint>
#include <optional>

#include "quelmar/clash/clash_detector.hpp"
#include "src/app/clash_window/clash_panel_action_kind.hpp"
#include "src/app/clashes/clash_state.hpp"

namespace dorvek {

struct Model;

struct ClashPanelAction {
  using Kind = ClashPanelActionKind;
  Kind kind = Kind::Focus;
  quelmar::ClashHit hit;  // Focus, SelectPair, IsolatePair
  bool in_box = false;    // Focus
};

struct ClashPanelFlags {
  bool in_window = false;        // inside the floating window (its title bar names it)
  bool compact = false;          // the phone sheet: fewer controls
  bool view_restorable = false;  // a saved view or an isolated pair exists
  bool report_menu = false;      // the window can carry out the report menu's items
  // A check runs on a worker, this far (percent): the run button gives way
  // to its progress and a stop button until it comes back.
  std::optional<std::uint8_t> check_percent;
};

// Draws the panel into the current window. "Запустить проверку" asks for
// the run (the list shows the last run until the new one comes back); a
// changed review is saved before the panel returns (a failed save keeps the
// records in memory).
std::optional<ClashPanelAction> clash_panel_content(ClashReviewState& state, const Model& model,
                                                    const ClashPanelFlags& flags);

}  // namespace dorvek
