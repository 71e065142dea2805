#pragma once

// The navigation overlay in the top-right corner of the 3D canvas: a small
// shaded cube that turns with the camera and sets a view direction when a
// face is clicked, a compass ring, and the two buttons "home" and "fit".
// A locked view shows level markers instead. Everything is built as overlay
// shapes; clicks come in as the pointer position and a click flag.

#include <array>
#include <optional>

#include <glm/vec2.hpp>

#include "src/view3d/canvas_overlay.hpp"
#include "src/view3d/picking.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

inline constexpr float kCubeHalfSize = 26.0f;   // points
inline constexpr float kCubeOrbitRate = 0.01f;  // radians per point of a drag on the cube

enum class OverlaySquare : std::uint8_t { None, Cube, Home, Fit };

glm::vec2 nav_cube_centre(const ScreenRect& canvas);
// Which of the squares kept free of canvas clicks holds p.
OverlaySquare overlay_square_at(const ScreenRect& canvas, glm::vec2 p);

// The camera basis the cube is drawn in and the screen point of a scene
// direction q on the cube.
glm::vec2 cube_screen_point(const View3d& view, const ScreenRect& canvas, const glm::vec3& q);

struct NavOverlayInput {
  std::optional<glm::vec2> pointer;  // hover position (mouse) or tap position (touch)
  bool clicked = false;              // a primary click or tap at the pointer this frame
};

// Paints the compass, the cube and the buttons, and applies a click on a
// face (yaw and pitch of the front-most face under the pointer) or a button.
void navigation_overlay(CanvasOverlay& overlay, const View3dState& state, View3d& view,
                        const SceneModel& model, const ScreenRect& canvas,
                        const NavOverlayInput& input);

// A level's line on the canvas: from the camera target at the level's
// height, along d from l1 - l0 to l0 + l2; none when an end lies behind the
// camera.
struct LevelLine {
  glm::vec2 a{0.0f}, b{0.0f};
  const SceneLevel* level = nullptr;
};
std::optional<LevelLine> project_level_line(const View3d& view,
                                            const std::array<double, 3>& scene_origin,
                                            const ScreenRect& canvas, const glm::vec3& d, float l0,
                                            float l1, float l2, const SceneLevel& level);

// The level lines across the building with their markers (locked views).
void level_markers(CanvasOverlay& overlay, const View3dState& state, const View3d& view,
                   const SceneModel& model, const ScreenRect& canvas, const TextMeasure& measure);

// "±0.000" near zero, else the metres with a sign and three decimals.
std::string level_elevation_text(double elevation_ft);

}  // namespace dorvek
