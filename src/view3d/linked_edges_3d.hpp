#pragma once

// The shown links on the 3D view: where their edges land on the canvas (the
// renderer draws them, hidden behind the host's faces), and the pick of a
// linked element's edge while the links window waits for one
// ("Отметить элемент на виде").

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/linked_edges.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// How near (points) a click must come to a linked element's line.
inline constexpr float kLinkedPickRadiusPoints = 8.0f;

// Model feet to canvas points through the view's camera and the scene origin.
LinkedProjector linked_projector_3d(const View3dState& state, const View3d& view,
                                    const ScreenRect& canvas);

// A click while `state.linked_pick_for` waits: the nearest line of that
// link's elements that is seen there (the host's faces hide the lines
// behind them, as the view draws them) becomes `state.linked_pick` and the
// wait ends; a click that meets none keeps waiting. True when the click was
// the link pick's (the host's selection then stays as it is).
bool take_linked_pick_click(View3dState& state, const View3d& view, const SceneModel& model,
                            const HiddenSet& hidden, const ScreenRect& canvas, glm::vec2 at);

// How far along the ray (`direction` of unit length) the segment's point
// nearest to it lies: the depth of the line where the pointer meets it.
float linked_line_depth(const glm::vec3& a, const glm::vec3& b, const glm::vec3& origin,
                        const glm::vec3& direction);

}  // namespace dorvek
