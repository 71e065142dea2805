#include "src/gpu/view3d_scene.hpp"

#include "src/view3d/scene_setup.hpp"

namespace dorvek {

bool ensure_scene(View3dState& state, View3dGpu& gpu, const SceneModel& model,
                  const PlanEdgeCache& plan_edges, const std::unordered_set<std::int64_t>& hidden) {
  if (!scene_needs_rebuild(state, model, hidden)) return false;
  // A cache shorter than the mesh list belongs to another model: build one
  // for this build only.
  PlanEdgeCache fresh;
  const PlanEdgeCache* edges = &plan_edges;
  if (plan_edges.size() < model.geometry->meshes.size()) {
    fresh = plan_edges_for(*model.geometry);
    edges = &fresh;
  }
  const Scene3d scene = build_scene3d(model, state, *edges);
  if (!gpu.renderer) gpu.renderer = create_gl_renderer3d(gpu.limits, gpu.error);
  if (gpu.renderer) {
    gpu.renderer->upload(scene);
    state.uploaded_bytes = gpu.renderer->stats().uploaded_bytes;
  }
  state.flags_key.reset();  // the new flag texture starts at zero
  state.scene_key = SceneKey{model.revision, hidden_wall_fingerprint(model, hidden)};
  ++gpu.scene_builds;
  return true;
}

}  // namespace dorvek
