#pragma once

// What the plan shows of the selection and the pins, beside any tool: the
// length of the one selected wall, with a grip at each end, while the select
// tool waits for a click, and a pin mark by every pinned element. Nothing
// here changes the model.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "src/app/commands/plan_tool.hpp"
#include "src/plan_view/plan_screen.hpp"
#include "src/view3d/canvas_overlay.hpp"

namespace dorvek {

struct Model;
struct Element;

// The one selected wall while the select tool waits for a click: the wall
// whose length and grips the plan shows; none otherwise.
const Element* selected_wall(const Model& model, const commands::Tool& tool,
                             const std::set<std::int64_t>& selection);

// The ends of the axis a wall's grips stand on, feet: a wall with drafted
// openings by its layout (a wall saved with them has no line of its own),
// any other by its line; none for an element without either.
std::optional<std::array<std::array<double, 3>, 2>> wall_grip_axis(const Model& model,
                                                                   const Element& wall);

// Why the grips of `wall` do not drag (the translation key): the wall or a
// door or window it hosts is pinned, or it is a wall saved with openings.
std::optional<std::string_view> grip_drag_refusal(const Model& model, std::int64_t wall);

// The grips of the one selected wall and, when its ends lie more than 8
// points apart on screen, its temporary dimension: extension lines, the
// dimension line 24 points off the axis and the length in the model's unit.
// Grips that cannot be dragged (of a pinned wall, of one hosting a pinned
// door or window, or of one saved with openings) are red.
void paint_selected_wall_dimension(CanvasOverlay& out, const Model& model,
                                   const commands::Tool& tool,
                                   const std::set<std::int64_t>& selection,
                                   const PlanViewState& view, const PlanCanvasRect& rect);

// A pin by the middle of each pinned element's box that lies on the canvas.
void paint_pin_marks(CanvasOverlay& out, const Model& model, const PlanViewState& view,
                     const PlanCanvasRect& rect);

}  // namespace dorvek
