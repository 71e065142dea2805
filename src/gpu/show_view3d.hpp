#pragma once

// The 3D canvas inside a Dear ImGui window: claims the rest of the current
// window's content region, turns the frame's mouse, wheel and key input into
// canvas events, runs the canvas, paints its picture and overlays with the
// window's draw list and sets the cursor. The application's central view
// area calls it once per frame for a 3D tab, with the window's OpenGL 4.5
// context current (between ImGui::NewFrame and ImGui::Render).

#include <cstdint>
#include <optional>
#include <set>

#include "src/gpu/canvas3d.hpp"

struct ImDrawList;

namespace dorvek {

struct ShowView3dResult {
  CanvasPick pick;
  // Draw another frame after this many seconds even without input (the
  // hover pick waits for the pointer to rest).
  std::optional<double> repaint_after;
};

ShowView3dResult show_view3d(Canvas3d& canvas, View3dState& state, View3d& view,
                             const SceneModel& model, const PlanEdgeCache& plan_edges,
                             const std::set<std::int64_t>& selection, const HiddenSet& hidden);

// Paints overlay shapes with an ImGui draw list (the shapes are in the same
// interface points as the draw list).
void paint_canvas_overlay(ImDrawList& draw, const CanvasOverlay& overlay);

}  // namespace dorvek
