#pragma once

// The tools that edit straight walls where they stand on the plan: offset a
// wall sideways by the set distance (or copy it there), split a wall in two
// at a point, trim or extend two walls into a corner, and align a wall or an
// element onto a reference line taken from a wall, a grid or a detail line.
// The model does the geometry; these find the walls near the pointer, work
// out the target and report what happened in the status line. Points are
// plan millimetres; what goes to the model is feet.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/plan_tool_session.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_view_state.hpp"

namespace dorvek {

using WallEditPoint = std::array<double, 2>;

// How far a point is from a wall's body (axis a→b, thickness w, all in one
// unit): zero inside it; and from its axis, measured past the ends too.
struct WallBodyDistance {
  double body = 0;
  double axis = 0;
};
WallBodyDistance wall_body_distance(WallEditPoint a, WallEditPoint b, double thickness,
                                    WallEditPoint p);

// What a click of the offset tool would do: the wall, the offset (feet) to
// the side of the axis the pointer is on, and the wall's axis there (mm).
struct OffsetTarget {
  std::int64_t wall = 0;
  WallEditPoint offset_ft{};
  std::array<WallEditPoint, 2> preview_mm{};
};
std::expected<OffsetTarget, std::string> offset_target(const Model& model,
                                                       const PlanViewState& view,
                                                       const commands::ToolOptions& options,
                                                       WallEditPoint pointer,
                                                       const ElementIdSet& hidden);

// Where a click of the split tool would cut: the wall, its axis (mm) and
// the checked point on it (feet).
struct SplitTarget {
  std::int64_t wall = 0;
  std::array<WallEditPoint, 2> axis_mm{};
  Point3d point_ft{};
  double thickness_mm = 0;
};
std::expected<SplitTarget, std::string> split_target(const Model& model, const PlanViewState& view,
                                                     const commands::ToolOptions& options,
                                                     WallEditPoint pointer,
                                                     const ElementIdSet& hidden);

struct WallEditContext {
  Model& model;
  const PlanViewState& view;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  WallEditState& state;
  std::string& status;
  const ElementIdSet& hidden;
};

// One click of the offset, split, trim or align tool: `pointer` is where the
// pointer is (unsnapped), `point` the click's snapped or typed point.
void wall_edit_click(const WallEditContext& context, WallEditPoint pointer, WallEditPoint point);

// Whether the tool is one of these.
bool is_wall_edit_tool(commands::ToolKind kind);

}  // namespace dorvek
