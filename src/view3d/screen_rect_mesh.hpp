#pragma once

// Whether a placed mesh, projected to the screen, touches a screen
// rectangle: the crossing mode of rectangle selection in the 3D view.

#include <array>

#include <glm/mat4x4.hpp>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/transform.hpp"
#include "src/view3d/picking.hpp"

namespace dorvek {

// Vertices behind the camera are unusable, and so is every triangle that
// has one; triangles with an index past the vertices are skipped.
bool mesh_crosses_screen_rect(const quelmar::GeometryMesh& mesh,
                              const quelmar::Transform& placement,
                              const std::array<double, 3>& scene_origin, const glm::mat4& view_proj,
                              const ScreenRect& canvas, const ScreenRect& selection);

}  // namespace dorvek
