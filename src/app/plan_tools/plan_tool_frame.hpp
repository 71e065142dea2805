#pragma once

// One frame of the active plan tool on the plan canvas, without the window
// toolkit: the keys (Escape leaves the phase, typed digits, Tab, Backspace,
// Enter), the pointer turned into a plan point through the snaps (the snap
// settings, the one-click override, Shift for orthogonal, the 45° rays),
// a typed value standing in for the pointer, the previews painted before a
// click, and the click handed to the tool. The window code gathers the
// input from Dear ImGui and paints the overlay; the tests drive this.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/plan_tools/camera_tool.hpp"
#include "src/app/plan_tools/plan_tool_session.hpp"
#include "src/app/plan_tools/section_elevation_tools.hpp"
#include "src/app/plan_tools/typed_input.hpp"
#include "src/app/plan_tools/wall_tool.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_snap.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct Model;

// The tools this frame runs; the canvas keeps the others' clicks.
bool plan_tool_frame_runs(const commands::Tool& tool);

// The prompt of the tool's phase, translated.
std::string plan_tool_prompt(const commands::Tool& tool);

// What the status line shows: while a tool the frame runs is active, the
// prompt of its phase first, then the last message when there is one;
// otherwise the message alone (empty when there is none).
std::string plan_status_line(const commands::Tool& tool, std::string_view message);

// The point the next point of the tool is measured from, when it has one.
std::optional<std::array<double, 2>> plan_tool_anchor(const commands::Tool& tool);

struct PlanToolInput {
  PlanCanvasRect rect;
  bool hovered = false;  // the pointer is over the canvas
  std::optional<std::array<float, 2>> pointer;
  bool clicked = false;  // a primary click on the canvas (not a drag)
  bool escape = false, enter = false;
  bool shift = false, ctrl = false, alt = false;
  // No other widget holds the keyboard.
  bool keyboard_free = true;
  std::vector<TypedKeyEvent> keys;
};

struct PlanToolContext {
  Model& model;
  commands::Tool& tool;
  commands::ToolOptions& options;
  std::set<std::int64_t>& selection;
  std::string& status;
  const ElementIdSet& hidden;
};

struct PlanToolOutcome {
  CanvasOverlay overlay;
  std::optional<std::array<double, 2>> point;  // where a click would place
  PlanSnapKind snap = PlanSnapKind::None;
  bool typed_invalid = false;
  bool click_taken = false;  // a click or Enter went to the tool
  bool escaped = false;
  // The section or elevation view the click asks the window to make.
  std::optional<PlanViewRequest> view_request;
  // The perspective view the camera's second click asks for.
  std::optional<CameraViewRequest> camera_request;
};

PlanToolOutcome plan_tool_frame(PlanViewState& view, PlanToolSession& session,
                                const PlanToolInput& input, const PlanToolContext& context);

// The effective snap switches of a frame: the settings, or only the kind
// the one-click override forces (none for its "off").
std::array<bool, 7> effective_snap_flags(const commands::ToolOptions& options);

}  // namespace dorvek
