#pragma once

// Journal commands on elements authored in the editor (ids of
// -1 000 000 000 000 and below). They never reach the document's journal:
// the authored entry in `custom_elements` changes, as one step of its own.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// None when the command is not one on an authored element that this
// handles (SetParam, Move, Rotate, Place, Copy, Delete); else its result.
std::optional<std::expected<void, std::string>> apply_custom_element_edit(
    Model& model, const EditCommand& command);

// Moves authored elements by (dx, dy) feet in plan, or makes moved copies of
// them (an arc wall's copy gets its record under a key of its own), as one
// undo step: the moved ids, or the copies' ids in the order of `ids`. Every
// element is checked before anything changes: each must be an authored
// element in the model, in no model group in force, not pinned unless
// copied, and stay within single precision once moved. A drafted wall's
// layout moves with it; a copy's layout names the copies of the leaves
// copied with it.
[[nodiscard]] std::expected<std::vector<ElementId>, std::string> move_custom_element(
    Model& model, const std::vector<ElementId>& ids, double dx, double dy, bool as_copies);

// A rigid motion in plan: a turn by `angle` (radians, counter-clockwise)
// about `centre`, then a move by `offset` (feet).
struct PlanMotion {
  std::array<double, 2> centre{0, 0};
  double angle = 0;
  std::array<double, 2> offset{0, 0};
};

// As `move_custom_element`, by any rigid motion: each element turns about
// the motion's centre (its insertion point and a drafted wall's layout with
// it) and moves by its offset.
[[nodiscard]] std::expected<std::vector<ElementId>, std::string> place_custom_elements(
    Model& model, const std::vector<ElementId>& ids, const PlanMotion& motion, bool as_copies);

}  // namespace dorvek
