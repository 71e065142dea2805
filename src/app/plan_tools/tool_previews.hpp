#pragma once

// What the active tool would do, painted before the click: the snap marker
// and the 45° guide, the wall band (or the rectangle of walls, or the arc's
// chord), the selection as it would stand after a move, copy, rotation,
// mirror or array, the wall an offset or split would change, the rubber
// band from the anchor and the live readout of the measured or typed values. Nothing here changes
// the model.

#include <array>
#include <optional>
#include <set>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/plan_view/plan_snap.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct Model;
struct PlanToolSession;

inline constexpr Rgba8 kPreviewBlue{0, 115, 217, 255};
inline constexpr Rgba8 kReadoutBlue{0, 90, 180, 255};
inline constexpr Rgba8 kSnapOrange{230, 120, 0, 255};
inline constexpr Rgba8 kErrorRed{139, 0, 0, 255};

struct PreviewContext {
  const PlanViewState& view;
  const PlanCanvasRect& rect;
  const Model& model;
  const commands::Tool& tool;
  const commands::ToolOptions& options;
  const PlanToolSession& session;
  const std::set<std::int64_t>& selection;
  const ElementIdSet& hidden;
  std::optional<std::array<double, 2>> anchor;
  std::array<double, 2> point;
  std::array<double, 2> pointer;  // unsnapped, for the tools that pick
  PlanSnapKind snap = PlanSnapKind::None;
  bool angle_guide = false;
  bool typed_invalid = false;
  bool hovered = false;
};

void paint_tool_previews(CanvasOverlay& overlay, const PreviewContext& context);

// A wall-like band from a to b (screen points), at least 4 points wide.
void draw_preview_band(CanvasOverlay& overlay, glm::vec2 a, glm::vec2 b, float width);
// The marker of a snap kind at a screen point.
void paint_snap_marker(CanvasOverlay& overlay, glm::vec2 at, PlanSnapKind kind);

}  // namespace dorvek
