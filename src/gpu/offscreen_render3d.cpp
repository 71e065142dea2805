/*
 * Ties a model, its built scene, a renderer and a headless GL context into one object that turns
 * views into pixels. Creation builds the scene from the model and uploads it once; flags and
 * pictures then work on that upload. Later calls make the scene's own context current before they
 * touch the renderer.
 */
#include "src/gpu/offscreen_render3d.hpp"

#include "src/view3d/slot_flags.hpp"

namespace dorvek {

std::optional<OffscreenScene> OffscreenScene::create(SceneModel model, std::string& error,
                                                     const GpuLimits& limits) {
  OffscreenScene out;
  out.context = HeadlessGlContext::create(error);
  if (!out.context) return std::nullopt;
  out.renderer = create_gl_renderer3d(limits, error);
  if (!out.renderer) return std::nullopt;
  out.model = std::move(model);
  out.state = new_view3d_state_for_model(out.model);
  out.scene = build_scene3d(out.model, out.state, plan_edges_for(*out.model.geometry));
  out.renderer->upload(out.scene);
  return out;
}

void OffscreenScene::set_flags(const std::unordered_set<std::int64_t>& selection,
                               const std::unordered_set<std::int64_t>& hidden,
                               std::optional<std::int64_t> hovered) {
  context->make_current();
  renderer->write_flags(slot_flags(state, scene.slot_count, selection, hidden, hovered));
}

OffscreenScene::~OffscreenScene() {
  // A moved-from scene, or one whose creation stopped early, lacks one of the two and has nothing
  // to release here.
  if (context && renderer) {
    context->make_current();
    renderer.reset();
  }
}

void OffscreenScene::upload() {
  context->make_current();
  renderer->upload(scene);
}

Picture3d OffscreenScene::render(const View3d& view, std::uint32_t width, std::uint32_t height) {
  context->make_current();  // several scenes may live side by side, each with its own context
  // A height of 0 counts as 1, so the aspect ratio never divides by zero.
  Frame3dParams params =
      view.frame_params(static_cast<float>(width) / static_cast<float>(std::max(height, 1u)));
  params.model_color_override = state.model_color_override;
  params.model_opacity = state.model_opacity;
  renderer->render(width, height, params);
  Picture3d picture;
  renderer->read_picture(picture.rgba, picture.width, picture.height);
  return picture;
}

}  // namespace dorvek
