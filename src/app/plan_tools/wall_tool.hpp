#pragma once

// The wall tool's clicks on a plan: a straight wall between two points
// (chained: the next starts where this one ended), a closed rectangle of
// four walls from two corners, or an arc wall through three points. A wall
// is a native copy of a sample wall (the tool's own choice, else the
// model's template wall), written into the file on saving; without a
// sample it is built as geometry 200 mm thick. Plus the snap of the wall
// tool onto the axes of the walls standing on the level, so that a new wall
// meets an old one exactly at its stored axis end.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/plan_tool_session.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_snap.hpp"

namespace dorvek {

// A straight wall shorter than this is refused (a wall from a point to
// itself is the shortest of them).
inline constexpr double kMinWallLengthMm = 20.0;
inline constexpr double kMinWallRectangleMm = 100.0;

// The sample wall new native walls copy, when one is known.
std::optional<std::int64_t> wall_sample(const Model& model, const commands::ToolOptions& options);
// The thickness of new walls in millimetres: the sample's, else 200.
double wall_tool_thickness_mm(const Model& model, const commands::ToolOptions& options);

struct WallClickContext {
  Model& model;
  std::uint64_t level_index = 0;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  WallToolState& state;
  std::set<std::int64_t>& selection;
  std::string& status;
};
void wall_tool_click(WallClickContext context, std::array<double, 2> point);

// The wall axes of the level near the pointer (8 screen points): an axis
// end first, then the foot of the perpendicular from the first point, the
// axis midpoint and the nearest axis point, as the snap flags allow. Walls
// whose box does not reach into the first 1.2 m above the level are not
// looked at; nor are the excluded ones.
SnapResult snap_to_wall_axes(const Model& model, const PlanViewState& view,
                             std::array<double, 2> pointer,
                             std::optional<std::array<double, 2>> first,
                             const ElementIdSet& excluded);

}  // namespace dorvek
