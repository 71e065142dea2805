#pragma once

// The plan canvas inside a Dear ImGui window: claims the rest of the
// current window's content region, turns the frame's mouse, wheel and key
// input into the canvas input, runs the canvas frame, draws the line
// picture with the shared plan-line renderer and paints the overlay (rooms,
// grids, detail lines, dimensions, annotations), the view markers, the
// hover label, the selection rectangle and the cursor readout over it. The application's
// central view area calls it once per frame for a plan tab, with the
// window's OpenGL 4.5 context current (between ImGui::NewFrame and
// ImGui::Render).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "src/plan_view/plan_camera_symbols.hpp"
#include "src/plan_view/plan_canvas_frame.hpp"
#include "src/plan_view/plan_dimension_layout.hpp"
#include "src/plan_view/plan_view_markers.hpp"
#include "src/view3d/linked_edges.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {

struct ShowPlanViewResult {
  // What a click or a dragged rectangle picked, for the selection.
  std::optional<std::set<std::int64_t>> picked;
  // The click fell where several dimensions lie as near (see PlanCanvasOutcome).
  bool dimensions_overlap = false;
  // Where a click was pressed, plan millimetres (see PlanCanvasOutcome).
  std::optional<std::array<double, 2>> clicked_mm;
  // The corners of a finished rectangle, plan millimetres (see PlanCanvasOutcome).
  std::optional<std::array<std::array<double, 2>, 2>> box_mm;
  // Why the lines cannot be drawn (no OpenGL 4.5), empty when they are.
  std::string error;
  // A section or elevation marker double-clicked: the view to open.
  std::optional<std::uint32_t> open_view;
  // A camera double-clicked: the id of its perspective view.
  std::optional<std::int64_t> open_camera;
};

// The plan's section and elevation views, the markers it shows, and
// whether it shows the model coordinates under the pointer.
struct PlanViewExtras {
  std::span<const PlanViewMarker> markers;
  bool cursor_coordinates = false;
  // When set, receives where this frame drew each dimension's line, ticks
  // and label (for the checks that look at the window's picture).
  std::vector<PlanDimensionLayout>* dimension_layouts = nullptr;
  // The edges of the shown links, drawn halftone over the plan seen from
  // above; none when no link is shown.
  const LinkedEdges* linked_edges = nullptr;
  // The cameras standing on this plan (plan_camera_symbols).
  std::span<const PlanCameraSymbol> cameras;
  // The primary button belongs to something the plan tools hold (a wall
  // end's grip): its press and release start and end no selection.
  bool primary_held = false;
  // The box of the linked element the links window shows (model feet).
  const ModelBox* marked_box = nullptr;
};

// Paints the shown links' edges seen from above (feet to plan millimetres).
void paint_plan_linked_edges(const PlanViewState& state, CanvasOverlay& overlay,
                             const PlanCanvasRect& rect, const LinkedEdges& edges);

ShowPlanViewResult show_plan_view(PlanViewState& state, const Model& model,
                                  const PlanEdgeCache& edges,
                                  const std::set<std::int64_t>& selection,
                                  const ElementIdSet& hidden, const PlanViewExtras& extras = {});

// The text width of the window's font at a size, for overlay layout.
float imgui_text_width(std::string_view text, float size);

}  // namespace dorvek
