/*
 * Runs one frame of the plan canvas: pointer and wheel input change the view state, and a fresh
 * outcome reports hover text, selection box and picks. The line set is refreshed first, so that
 * hover queries current segments; fit, hover, navigation and pick follow in that order. Hover
 * candidates and the drag origin live in the state from frame to frame.
 */
#include "src/plan_view/plan_canvas_frame.hpp"

#include <cmath>

#include "src/model/model.hpp"
#include "src/model/shown_element_label.hpp"
#include "src/plan_view/plan_dimension_pick.hpp"
#include "src/plan_view/plan_view_fit.hpp"

namespace dorvek {
namespace {

float distance(std::array<float, 2> a, std::array<float, 2> b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

double pick_radius_mm(const PlanViewState& state) {
  return kPlanPickRadiusPoints / clamp_plan_scale(state.scale);
}

// Forgetting the last position forces a new query on the next hovering frame, even if the pointer
// rests.
void clear_hover(PlanViewState& state) {
  state.hovered.reset();
  state.hover_candidates.clear();
  state.hover_index = 0;
  state.last_hover_pos.reset();
}

// Needs state.hovered to be set. The second of three candidates reads "[2/3] label  (Tab)".
std::string hover_label(const PlanViewState& state, const Model& model) {
  const std::string label = shown_element_label(model, *state.hovered);
  if (state.hover_candidates.size() < 2) return label;
  return "[" + std::to_string(state.hover_index + 1) + "/" +
         std::to_string(state.hover_candidates.size()) + "] " + label + "  (Tab)";
}

void update_hover(PlanViewState& state, const PlanCanvasInput& in, const Model& model,
                  const ElementIdSet& hidden, PlanCanvasOutcome& out) {
  // A drag origin held from an earlier frame blocks hover, so the hovered element is gone by
  // release; update_pick keeps its own copy from the press.
  const bool can_hover =
      in.hovered && in.pointer && state.hit_grid && !in.middle_down && !state.select_drag_origin;
  if (!can_hover) {
    clear_hover(state);
    return;
  }
  const std::array<float, 2> p = *in.pointer;
  // Measured from the last query, not the last frame: jitter keeps the Tab choice, while slow
  // drift adds up until it triggers a query.
  if (!state.last_hover_pos || distance(*state.last_hover_pos, p) > kHoverRequeryPoints) {
    const auto m = plan_screen_to_model(state, in.rect, p);
    state.hover_candidates =
        state.hit_grid->items_near(state.segments, m[0], m[1], pick_radius_mm(state), hidden);
    state.hover_index = 0;
    state.last_hover_pos = p;
  } else if (in.tab && state.hover_candidates.size() >= 2) {
    state.hover_index = (state.hover_index + 1) % state.hover_candidates.size();
  }
  if (state.hover_index < state.hover_candidates.size()) {
    state.hovered = state.hover_candidates[state.hover_index];
    out.hover_text = hover_label(state, model);
  } else {
    state.hovered.reset();
  }
}

// Spans several frames: the press stores origin and hovered element, holding reports the box,
// release resolves the pick. Press and release in one frame still work as a click.
void update_pick(PlanViewState& state, const PlanCanvasInput& in, const ElementIdSet& hidden,
                 PlanCanvasOutcome& out) {
  if (in.primary_pressed && in.hovered) {
    state.select_drag_origin = in.primary_press_pos;
    state.press_hovered = state.hovered;
  }
  if (!state.select_drag_origin) return;
  const std::array<float, 2> origin = *state.select_drag_origin;
  // Without a pointer the origin stands in, so a release then counts as a click at the press
  // point.
  const std::array<float, 2> now = in.pointer.value_or(origin);
  const bool dragged = distance(origin, now) > kClickSlopPoints;
  if (!in.primary_released) {
    if (dragged) {
      out.selection_box = {origin, now};
      out.window_box = now[0] >= origin[0];
    }
    return;
  }
  state.select_drag_origin.reset();
  std::vector<std::int64_t> picked;
  if (!dragged) {
    out.clicked_mm = plan_screen_to_model(state, in.rect, origin);
    // A dimension under the click comes first: its lines lie over the
    // walls it measures, which would otherwise always win. Then the hovered
    // element (Tab may have chosen it), else the nearest.
    const DimensionPick dimension = pick_dimension_at(state.drawn_dimensions, origin, hidden);
    if (dimension.overlapping)
      out.dimensions_overlap = true;
    else if (dimension.id)
      picked.push_back(*dimension.id);
    else if (state.press_hovered)
      picked.push_back(*state.press_hovered);
    else
      picked = plan_elements_in_screen_area(state, in.rect, origin, origin, hidden);
  } else {
    out.box_mm = {plan_screen_to_model(state, in.rect, origin),
                  plan_screen_to_model(state, in.rect, now)};
    // Dragging rightwards, or straight up or down, takes what the box encloses; leftwards takes
    // what it touches. This must agree with window_box above.
    picked = now[0] >= origin[0]
                 ? plan_elements_enclosed_by_screen_area(state, in.rect, origin, now, hidden)
                 : plan_elements_in_screen_area(state, in.rect, origin, now, hidden);
  }
  out.picked = std::set<std::int64_t>(picked.begin(), picked.end());
}

}  // namespace

// Keeps the model point under `at` in place. From scale 1 to 2 with the pointer 100 points right
// of centre, the centre moves 50 mm right, leaving the point 50 mm, again 100 points, away. Y is
// subtracted because screen y runs down and plan y up.
void zoom_plan_about(PlanViewState& state, const PlanCanvasRect& rect, std::array<float, 2> at,
                     float wheel_points) {
  const double s = clamp_plan_scale(state.scale);
  const double s2 = clamp_plan_scale(s * (1.0 + 0.0015 * wheel_points));
  const auto m = rect.centre();
  const double dx = double(at[0]) - m[0], dy = double(at[1]) - m[1];
  state.center_mm[0] += dx / s - dx / s2;
  state.center_mm[1] -= dy / s - dy / s2;
  state.scale = s2;
}

PlanCanvasOutcome plan_canvas_frame(PlanViewState& state, const PlanCanvasInput& in,
                                    const Model& model, const PlanEdgeCache& edges,
                                    const std::set<std::int64_t>& selection,
                                    const ElementIdSet& hidden,
                                    const PlanRendererFactory& make_renderer) {
  PlanCanvasOutcome out;
  const bool has_area = in.rect.width() > 0 && in.rect.height() > 0;
  // A canvas without area keeps its last size, and a requested fit stays pending until there is
  // one.
  if (has_area) state.canvas_size = std::array<float, 2>{in.rect.width(), in.rect.height()};
  state.context_request.reset();
  state.scale = clamp_plan_scale(state.scale);

  // New lines (an edit, a hidden element) make the hover candidates stale.
  if (refresh_plan_line_set(state, model, edges, hidden, make_renderer)) clear_hover(state);
  if (has_area && state.fit_requested) {
    state.fit_requested = false;
    fit_plan_level_drawing(state, model, *state.canvas_size);
  }

  update_hover(state, in, model, hidden, out);

  // Navigation.
  if (in.middle_double_clicked && in.hovered)
    fit_plan_model(state, model, plan_canvas_size_or_default(state));
  if (in.middle_down) {
    // The centre moves against the pointer so the drawing follows it: at 0.1 points per mm, 20
    // points right shift the centre 200 mm left.
    state.center_mm[0] -= in.pointer_delta[0] / state.scale;
    state.center_mm[1] += in.pointer_delta[1] / state.scale;
  }
  if (in.secondary_clicked && in.hovered && in.pointer) {
    const auto m = plan_screen_to_model(state, in.rect, *in.pointer);
    PlanContextRequest request{m, *in.pointer, std::nullopt};
    if (state.hit_grid)
      request.element = state.hit_grid->nearest_element(state.segments, m[0], m[1],
                                                        pick_radius_mm(state), hidden);
    state.context_request = request;
  }
  if (in.hovered && in.pointer && in.wheel_points != 0)
    zoom_plan_about(state, in.rect, *in.pointer, in.wheel_points);

  // Runs after zoom and pan, so screen points convert with the new view. The origin is held in
  // screen points: if the view moves during a drag, the box covers other model ground.
  update_pick(state, in, hidden, out);

  // Grid lines of the level, for the snap and the overlay.
  state.grid_segments.clear();
  for (const GridLine& g : model.grids)
    if (g.level == state.level_index) state.grid_segments.push_back({g.a, g.b});

  // Works from the caller's selection; this frame's picks are only in the outcome.
  refresh_plan_flags(state, selection, hidden);
  return out;
}

}  // namespace dorvek
