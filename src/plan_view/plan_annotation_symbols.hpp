#pragma once

// The plan's annotation symbols, layers 7 to 14 of the overlay: filled
// regions, insulation strips, revision clouds, callouts, spot elevations
// and slopes, north arrows, tags and texts of the plan's level, in list
// order, each from the model of this frame.

#include "src/plan_view/plan_overlay.hpp"

namespace dorvek {

void paint_filled_regions(const PlanViewState& state, CanvasOverlay& out,
                          const PlanCanvasRect& rect, const Model& model);
void paint_insulations(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                       const Model& model);
void paint_revision_clouds(const PlanViewState& state, CanvasOverlay& out,
                           const PlanCanvasRect& rect, const Model& model);
void paint_callouts(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                    const Model& model);
void paint_spot_marks(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                      const Model& model);
void paint_north_arrows(const PlanViewState& state, CanvasOverlay& out,
                        const PlanCanvasRect& rect, const Model& model);
void paint_tags(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                const PlanOverlayInputs& in);
void paint_texts(const PlanViewState& state, CanvasOverlay& out, const PlanCanvasRect& rect,
                 const PlanOverlayInputs& in);

// Waves of an insulation strip of that screen length and amplitude (3 ..
// 120), and arcs on a revision cloud edge of that length (at least 2).
std::uint32_t insulation_wave_count(float length, float amplitude);
std::uint32_t cloud_arc_count(float edge_length);

}  // namespace dorvek
