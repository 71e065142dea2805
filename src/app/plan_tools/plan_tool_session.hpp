#pragma once

// What a plan view keeps for its tools from one frame to the next: the
// typed texts, the wall tool's chain and arc, and the first picks of the
// tools that edit walls in place. Kept apart from the frame
// so that the application state can hold it without the frame's headers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "src/app/plan_tools/typed_input.hpp"

namespace dorvek {

// What the wall tool keeps with the plan view between its clicks.
struct WallToolState {
  // The direction (radians) of the last wall of a chain in progress.
  std::optional<double> previous_wall_angle;
  // The end of an arc wall once its second click is made.
  std::optional<std::array<double, 2>> arc_end;
};

// What the tools that edit walls in place keep between their two picks.
struct WallEditState {
  // Trim to a corner: the first wall and where it was picked (feet).
  std::optional<std::int64_t> first_wall;
  std::array<double, 2> first_pick_ft{0, 0};
  // Align: the reference line (feet) once picked.
  std::optional<std::array<std::array<double, 2>, 2>> reference;
};

// What the measuring, annotation and view tools keep between their clicks,
// defined beside them (plan_tool_marks.hpp): the application holds it
// without the tools' headers.
struct PlanToolMarks;

// The drag of the one selected wall's end by its grip: the wall, the end
// taken (0 the start, 1 the end) and both ends as they were when it began
// (feet), where the press was (screen points) and whether the pointer has
// left it since. The model is left alone until the release.
struct WallEndDrag {
  std::int64_t wall = 0;
  std::uint8_t end = 0;
  std::array<double, 3> start{}, finish{};
  std::array<float, 2> press{};
  bool moved = false;
};

struct PlanToolSession {
  TypedInput typed;
  // Made on first use; shared by copies of the session.
  std::shared_ptr<PlanToolMarks> marks;
  WallToolState wall;
  WallEditState wall_edit;
  std::optional<WallEndDrag> wall_end_drag;
};

}  // namespace dorvek
