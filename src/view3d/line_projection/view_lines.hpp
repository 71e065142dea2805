#pragma once

// A 3D view as flat line work: the drawn edges of every visible element
// mesh plus the silhouettes of its curved surfaces, kept when an end lies in
// the view's clip (edges are not cut at the box), projected with the view's
// camera onto the screen plane in millimetres, with duplicates removed. The
// segments go unchanged to the DXF, SVG and drawing-sheet writers.
//
// Screen axes are the camera's own right and up, so the drawing matches the
// screen without mirroring. A perspective view drops an edge with an end
// 0.1 ft or less in front of the eye and scales the rest so that points at
// the target distance keep their size. Topography is left out; vegetation
// meshes above 3000 indices are left out and the others get no silhouettes.
// Edges shorter than 0.5 mm are dropped; of lines whose ends round to the
// same whole millimetres the first wins (the smaller element id).

#include <array>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include "src/export/vector/vector_drawing.hpp"
#include "src/model/model.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

struct ViewLineInputs {
  const Model& model;
  std::array<double, 3> scene_origin{};  // feet; the view's camera and clip are relative to it
  const PlanEdgeCache& plan_edges;       // by mesh index; empty when not built
  const View3d& view;
  const std::unordered_set<std::int64_t>& hidden;
  const std::map<std::int64_t, WallLayerSolid>& wall_solids;  // empty until layers are drawn
};

std::vector<VectorSegment> project_view3d_lines(const ViewLineInputs& inputs);

// The same, counting in `non_finite` the edges left out because an end
// (a vertex placed, or its projection) is NaN or infinite; callers report it.
std::vector<VectorSegment> project_view3d_lines(const ViewLineInputs& inputs,
                                                std::size_t& non_finite);

}  // namespace dorvek
