#pragma once

// The sections and elevations a user draws on the plan, kept beside the
// compass elevations a model gets on opening: each takes the next view
// number of the list and is named after the ones of its sort drawn before
// it ("Разрез 2", "Фасад 1"). A section keeps a 10 m slab behind its line,
// an elevation everything in front of its marker.

#include <array>
#include <string>
#include <vector>

#include "src/model/records/saved_3d_view.hpp"
#include "src/plan_view/default_elevations.hpp"

namespace dorvek {

// Appends the view of the line (feet) and returns what the status line
// reports of it.
std::string add_drawn_plan_view(std::vector<CompassElevation>& views, const View3dState& state,
                                const SceneModel& model, const SectionLine& line);

// Appends the perspective view of a camera at `eye` looking at `target`
// (feet), "Камера N" with id -N after the cameras before it, and returns
// what the status line reports of it.
std::string add_camera_view(std::vector<View3DDef>& cameras, const std::array<double, 3>& eye,
                            const std::array<double, 3>& target);

}  // namespace dorvek
