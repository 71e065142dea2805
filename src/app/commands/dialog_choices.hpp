#pragma once

// The drop-down lists of the new-project and new-sheet dialogs as data: the
// label of each entry and the value a click on it writes. The dialogs own
// the combo boxes and the values; a click on the entry already chosen
// writes nothing in both (RepeatClick::WritesNothing).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/app/commands/sheet_dialog_setup.hpp"
#include "src/app/properties/choice_list.hpp"

namespace dorvek::commands {

// The Revit release years a new project can be made for, newest first. The
// years with a built-in clean template say so; the others need the user's
// own template file of that year.
std::vector<Choice<std::uint32_t>> revit_year_choices();

// Where the new sheet's floor plan comes from.
enum class SheetPlanSource : std::uint8_t { None = 0, ExistingPlan = 1, NewPlanOfLevel = 2 };
struct SheetPlanPlacement {
  SheetPlanSource source = SheetPlanSource::None;
  ElementId id = 0;  // the plan view or the level; meaningless for None
  friend bool operator==(const SheetPlanPlacement& a, const SheetPlanPlacement& b) {
    return a.source == b.source && (a.source == SheetPlanSource::None || a.id == b.id);
  }
};

struct ExistingFloorPlan {
  std::string name;
  ElementId view = 0;
  friend bool operator==(const ExistingFloorPlan&, const ExistingFloorPlan&) = default;
};

// No plan, then each existing plan as "name · id" (shown as stored), then a
// new plan of each level; both lists in the dialog's order.
std::vector<Choice<SheetPlanPlacement>> sheet_plan_choices(std::span<const ExistingFloorPlan> plans,
                                                           std::span<const SheetPlanChoice> levels);

}  // namespace dorvek::commands
