#pragma once

// What a floor plan placed on a sheet asks of the plan's linework: the
// level's elevation and the view's own settings, so that each placed view
// shows its detail level and leaves out what it hides.

#include <cstdint>
#include <set>

namespace dorvek::native_sheet {

struct PlanLineworkQuery {
  double elevation_ft = 0;
  std::int64_t detail_level = 1;  // 1 coarse, 2 medium, 3 fine, as views store it
  std::set<std::int64_t> hidden;  // elements the view does not show
  friend auto operator<=>(const PlanLineworkQuery&, const PlanLineworkQuery&) = default;
};

}  // namespace dorvek::native_sheet
