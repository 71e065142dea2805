#pragma once

// Keeps the GPU scene of the 3D view current: rebuilds and uploads it only
// when the model revision or the set of hidden walls changed. Hiding any
// other element only changes its flag byte.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "src/gpu/renderer3d.hpp"
#include "src/view3d/scene3d.hpp"
#include "src/view3d/scene_input.hpp"
#include "src/view3d/view3d_state.hpp"

namespace dorvek {

struct View3dGpu {
  std::unique_ptr<Renderer3d> renderer;  // created by the first build
  GpuLimits limits;
  std::uint64_t scene_builds = 0;
  std::string error;  // why no renderer could be made
};

// Needs the GL 4.5 context current. True when the scene was rebuilt.
bool ensure_scene(View3dState& state, View3dGpu& gpu, const SceneModel& model,
                  const PlanEdgeCache& plan_edges, const std::unordered_set<std::int64_t>& hidden);

}  // namespace dorvek
