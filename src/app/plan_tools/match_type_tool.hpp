#pragma once

// Type matching on the plan: the first click takes the type of the element
// under it as the sample, every later click gives that type to the element
// clicked, each assignment one undo step, until Escape ends the tool. The
// model decides which types an element may take and says why not.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

struct MatchTypeContext {
  Model& model;
  const PlanViewState& view;
  commands::Tool& tool;
  // The sample type between the clicks.
  std::optional<ElementId>& sample;
  std::string& status;
  const ElementIdSet& hidden;
};
void match_type_click(const MatchTypeContext& context, std::array<double, 2> point);

}  // namespace dorvek
