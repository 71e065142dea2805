#pragma once

// Dragging an end of the one selected wall by its grip while the select
// tool waits: the press takes the grip, the pointer goes through the plan's
// snaps with the other end as the point it is measured from, the preview
// shows the new axis and length, the release moves that end as one undo
// step and Escape lets go of it with the model untouched. A wall with
// doors and windows changes its length with them kept where they are from
// the other end, or refuses when one would come to the end. A pinned
// wall's grip does not move, nor one of a wall with a pinned door or
// window. The window code feeds the pointer buttons in and
// keeps a press it took from starting a selection; the tests drive this.

#include <array>
#include <optional>

#include "src/app/plan_tools/plan_tool_frame.hpp"

namespace dorvek {

struct WallEndDragInput {
  PlanCanvasRect rect;
  std::optional<std::array<float, 2>> pointer;
  bool pressed = false;  // the primary button went down on the canvas
  std::array<float, 2> press_pos{};
  bool released = false;
  bool escape = false, shift = false;
};

struct WallEndDragOutcome {
  // The press or the drag belongs to a grip: no selection starts or ends.
  bool holds = false;
  CanvasOverlay overlay;
  // Where the dragged end would go (plan mm), when the pointer is known.
  std::optional<std::array<double, 2>> point;
  PlanSnapKind snap = PlanSnapKind::None;
};

// Grab radius of a grip, screen points, and the shortest wall a drag
// leaves, mm.
inline constexpr float kWallGripPoints = 9.0f;
inline constexpr double kShortestDraggedWallMm = 50.0;

WallEndDragOutcome wall_end_drag_frame(PlanViewState& view, PlanToolSession& session,
                                       const WallEndDragInput& input,
                                       const PlanToolContext& context);

}  // namespace dorvek
