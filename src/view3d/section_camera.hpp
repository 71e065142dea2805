#pragma once

// The cameras of the editor's own section and elevation views: a 3D view
// bound to a line on the plan. A section looks across its line and keeps a
// slab of the given depth behind it, cut to the line's length; an elevation
// looks from its marker along the line and keeps everything in front.

#include <array>
#include <cstdint>

#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

// The plan line of a section or elevation view (model feet).
struct SectionLine {
  std::array<double, 2> line_start{};  // the elevation marker
  std::array<double, 2> line_end{};
  bool is_section = true;
};

// The depth of the sections the editor makes: 10 m.
inline constexpr double kSectionDepthFt = 32.808398950131235;

// Places the camera and the clip; depth +infinity keeps everything in front.
void look_along_section(const View3dState& state, View3d& view, const SceneModel& model,
                        const SectionLine& line, double depth_ft);

struct ElevationView {
  View3d view;
  SectionLine line;
};

// An elevation from the marker towards the building's centre.
ElevationView new_elevation_view(const View3dState& state, const SceneModel& model,
                                 std::array<double, 2> marker);

}  // namespace dorvek
